// Keys through every screen: focus starts on the screen's main choice, Tab reaches each of its
// buttons, entries, sliders and switches once in reading order and comes round, and Down walks
// the screen by where things lie. A table over the screens.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/layer.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "rules/sim_records.h"
#include "support/shell_fixture.h"
#include "ui/results_screen.h"

namespace {

using shell_test::ShellFixture;
using List = std::vector<std::string>;

eng::KeyEvent key(SDL_Keycode k) {
  eng::KeyEvent e;
  e.key = k;
  e.scancode = SDL_GetScancodeFromKey(k);
  return e;
}

class FocusOrder : public ShellFixture {
 protected:
  // What has focus, as the tests name it: a button's text, a route card's number, else the kind.
  std::string focused() const {
    eng::Widget* w = gui.focus();
    if (!w) return "-";
    if (auto* rs = dynamic_cast<tavro::RouteScreen*>(main->screen()))
      for (int i = 0; i < 3; ++i)
        if (rs->card(i) == w) return "card " + std::to_string(i + 1);
    if (auto* b = dynamic_cast<eng::Button*>(w)) return b->text();
    if (dynamic_cast<eng::TextEntry*>(w)) return "[entry]";
    if (dynamic_cast<eng::Slider*>(w)) return "[slider]";
    if (dynamic_cast<eng::Toggle*>(w)) return "[switch]";
    return "[?]";
  }
  // Focus after each of `n` presses of `k`, starting from nothing focused.
  List walk(SDL_Keycode k, std::size_t n) {
    frame();
    gui.set_focus(nullptr);
    List out;
    for (std::size_t i = 0; i < n; ++i) {
      gui.key(key(k));
      frame();
      out.push_back(focused());
    }
    return out;
  }
  tavro::Services services() {
    return {nullptr, nullptr, &settings, &offline, &tavro::testing::test_assets()};
  }
  // A results screen over the scene, as the race shows it.
  eng::Item* results(tavro::RaceMode mode) {
    auto rs = std::make_unique<tavro::ResultsScreen>(services());
    tavro::RaceResult res;
    res.score = 900;
    res.stars = 2;
    rs->setup(res, *tavro::RaceSetup::make(mode, 0, 1, "Tavro", "Rerer"), false);
    // Over whatever the shell shows, as the race's own layer is over the world.
    auto* layer = scene.root().add<eng::Layer>(30);
    layer->add_child(std::move(rs));
    return layer;
  }
};

TEST_F(FocusOrder, TabAndDownGoThroughEveryScreenInReadingOrder) {
  struct Case {
    const char* screen;
    std::function<eng::Item*()> show;  // returns what to remove afterwards, if any
    List tab;                          // from the first focus, once round
    List down;                         // from the first focus until it stops
  };
  const List menu = {"JOGAR JUNTOS · MESMO CELULAR",
                     "JOGAR ONLINE COM UM AMIGO",
                     "TREINAR COM O REDI-RIV",
                     "RANKING",
                     "AJUSTES",
                     "COMO JOGAR"};
  const Case cases[] = {
      {"main menu",
       [this] { return main->show_menu(), nullptr; },
       menu,
       // Down from the wide buttons lands on the one below their middle.
       {menu[0], menu[1], menu[2], "AJUSTES"}},
      {"routes, one device",
       [this] { return main->show_routes(tavro::MenuChoice::Local), nullptr; },
       {"card 1", "card 2", "card 3", "VOLTAR"},
       {"card 1"}},
      {"routes, with the bot",
       [this] { return main->show_routes(tavro::MenuChoice::Solo), nullptr; },
       {"card 1", "card 2", "card 3", "VOLTAR", "PILOTO", "ENTREGADOR"},
       {"card 1"}},
      {"online lobby",
       [this] { return main->show_online(), nullptr; },
       {"CRIAR SALA", "[entry]", "ENTRAR NA SALA", "VOLTAR", "[entry]"},
       {"CRIAR SALA"}},
      {"ranking, offline",
       [this] {
         main->show_menu();
         tap("RANKING");
         return nullptr;
       },
       {"VOLTAR", "Vila do Pinheiro", "Lago dos Pinguins", "Cidade das Luzes", "TENTAR DE NOVO"},
       {"VOLTAR", "Vila do Pinheiro", "TENTAR DE NOVO"}},
      {"settings",
       [this] {
         main->show_menu();
         tap("AJUSTES");
         return nullptr;
       },
       {"[entry]", "[slider]", "[slider]", "[switch]", "[entry]", "TESTAR", "SALVAR", "SOBRE"},
       {"[entry]", "[slider]", "[slider]", "[switch]", "SALVAR"}},
      {"pause",
       [this] {
         main->start_local(tavro::RaceMode::Local, 0);
         frames(3);
         main->back_request();
         return nullptr;
       },
       {"CONTINUAR", "RECOMEÇAR", "SAIR DA CORRIDA", "[switch]", "[switch]", "[switch]"},
       {"CONTINUAR", "RECOMEÇAR", "SAIR DA CORRIDA", "[switch]"}},
      {"results, one device",
       [this] { return results(tavro::RaceMode::Local); },
       // The left column, under the score, reads first.
       {"REVER CORRIDA", "DE NOVO", "TROCAR PAPÉIS", "PRÓXIMA ROTA", "MENU"},
       {"REVER CORRIDA"}},
      {"results, online",
       [this] { return results(tavro::RaceMode::Host); },
       {"REVER CORRIDA", "VOLTAR PRA SALA", "SAIR"},
       {"REVER CORRIDA"}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    eng::Item* extra = c.show();
    frame();
    ASSERT_EQ(gui.nav_targets().size(), c.tab.size()) << "every button of the screen, once";
    List want_tab = c.tab;
    want_tab.push_back(c.tab.front());  // and round again
    EXPECT_EQ(walk(SDLK_TAB, want_tab.size()), want_tab);
    List want_down = c.down;
    want_down.push_back(c.down.back());  // it stops at the bottom
    EXPECT_EQ(walk(SDLK_DOWN, want_down.size()), want_down);
    const List all = walk(SDLK_TAB, c.tab.size());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(),
              std::set<std::string>(c.tab.begin(), c.tab.end()).size());
    if (extra) extra->queue_free();
    if (main->race()) tavro::MainProbe::race_done(*main, "menu");
    frame();
  }
}

TEST_F(FocusOrder, EnterOnAFocusedButtonDoesWhatATapDoes) {
  start();
  gui.key(key(SDLK_DOWN));  // focus shows on the first button
  gui.key(key(SDLK_RETURN));
  EXPECT_EQ(kind(), shell_test::Kind::ROUTES);
  frames(10);  // under keys, the new screen's first choice takes focus by itself
  EXPECT_EQ(focused(), "card 1");
  gui.key(key(SDLK_RIGHT));
  gui.key(key(SDLK_RETURN));
  ASSERT_NE(main->race(), nullptr);
  EXPECT_EQ(main->race()->setup().route(), 1);
}

}  // namespace
