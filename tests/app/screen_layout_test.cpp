// Every screen of the game at every window size a player may have: nothing reaches outside the
// window, no two texts lie on each other, and a toast covers no words, control or HUD part.
#include "ui/screen_layout.h"

#include <chrono>
#include <string>
#include <thread>

#include "engine/app.h"
#include "support/relay_harness.h"
#include "support/shell_fixture.h"
#include "ui/race_screen.h"
#include "ui/ranking_screen.h"
#include "ui/results_screen.h"

namespace {

struct Size {
  int w, h;
};

std::string name_of(const ::testing::TestParamInfo<Size>& p) {
  return std::to_string(p.param.w) + "x" + std::to_string(p.param.h);
}

class EveryScreen : public shell_test::ShellFixture, public ::testing::WithParamInterface<Size> {
 protected:
  EveryScreen() {
    scene.set_view_size(eng::App::canvas_for({float(GetParam().w), float(GetParam().h)}));
    settings.best["0"] = {1500, 2};
  }

  // Lays the screen out and looks at it as the player would.
  void look(const std::string& what) {
    frames(3);
    for (const std::string& f : tavro::layout_faults(scene.root(), scene.view_size()))
      ADD_FAILURE() << what << ": " << f;
    // A toast keeps clear of everything else shown.
    eng::Label* t = main->toast_label();
    if (t->alpha() <= 0.0f) return;
    for (const tavro::ShownWidget& s : tavro::shown_widgets(scene.root(), t->parent()))
      if (!s.backing && s.rect.intersects(t->rect()))
        ADD_FAILURE() << what << ": the toast \"" << t->text() << "\" covers something at "
                      << s.rect.x << "," << s.rect.y << " " << s.rect.w << "x" << s.rect.h;
  }
  void race_to_results(tavro::RaceMode mode) {
    main->start_local(mode, 1);
    ASSERT_NE(main->race(), nullptr);
    main->race()->limit_time(4);
    auto* rs = dynamic_cast<tavro::RaceScreen*>(&main->race()->ui());
    for (int i = 0; i < 1200 && !(rs->results() && rs->results()->alpha() >= 1.0f); ++i) frame();
    ASSERT_TRUE(rs->results());
  }
};

TEST_P(EveryScreen, FitsTheWindowWithNoTextOnText) {
  start();
  look("menu");
  main->toast("Seu parceiro saiu da sala.", eng::Color::hex("fde68a"));
  look("menu with a toast");
  main->show_routes(tavro::MenuChoice::Local);
  look("routes local");
  main->show_routes(tavro::MenuChoice::Solo);
  look("routes solo");
  main->show_menu();
  ASSERT_TRUE(tap("AJUSTES"));
  look("settings");
  ASSERT_TRUE(tap("SALVAR"));
  look("menu after saving");
  ASSERT_TRUE(tap("RANKING"));
  look("ranking without a connection");
  ASSERT_TRUE(tap(tavro::RankingScreen::RETRY));
  look("ranking after a retry");
  auto* rank = static_cast<tavro::RankingScreen*>(main->screen());
  tavro::protocol::Ranking table;
  table.data.routes[0] = {
      {"Zelbo & Redi-riv", 3, 4820},
      {"Um nome de dupla comprido demais para caber na coluna & Outro", 1, 1200},
      {"Duende417 & Redi-riv", 0, 310}};
  for (int i = 0; i < 20; ++i) table.data.routes[0].push_back({"Bibi & Zelbo", 2, 2950 - i});
  rank->on_message(table);
  look("ranking");
  rank->select(2);
  look("ranking of a route nobody raced");
  main->show_online();
  look("online, offline");
  ASSERT_TRUE(tap("CRIAR SALA"));
  look("online, refused for want of a connection");

  for (tavro::RaceMode mode :
       {tavro::RaceMode::Local, tavro::RaceMode::SoloPilot, tavro::RaceMode::SoloDeliver}) {
    main->start_local(mode, 0);
    frames(60 * 4);
    look("race " + std::string(tavro::to_string(mode)));
    main->toast("Troquem de lugar: quem lançava agora pilota!");
    look("race with a toast");
    main->back_request();
    look("race paused");
  }
  race_to_results(tavro::RaceMode::SoloPilot);
  look("results of a solo race");
  main->toast("Resultado recusado pelo servidor: corrida curta demais", eng::Color::hex("fca5a5"));
  look("results with a toast");
  race_to_results(tavro::RaceMode::Local);
  look("results of a local race");
}

TEST_P(EveryScreen, TheRoomFitsTheWindowForBothPlayers) {
  relay::testing::RelayHarness relay;
  tavro::Net host(tavro::testing::config(relay.url(), "Zelbo"));
  tavro::Net partner(tavro::testing::config(relay.url(), "Bibi com um nome bem comprido"));
  start(&host);
  partner.connect_server();
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      host.update(1.0 / 60);
      partner.update(1.0 / 60);
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  ASSERT_TRUE(until([&] { return host.online() && partner.online(); }));
  main->show_online();
  look("online entry");
  ASSERT_TRUE(tap("CRIAR SALA"));
  ASSERT_TRUE(until([&] { return host.in_room() && button("ESPERANDO PARCEIRO..."); }));
  look("room, alone");
  partner.join_room(host.room().code);
  ASSERT_TRUE(until([&] { return button("COMEÇAR CORRIDA") != nullptr; }));
  look("room with a partner, and the toast that says so");
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryScreen,
                         ::testing::Values(Size{1280, 720}, Size{2400, 1080}, Size{1600, 720},
                                           Size{1024, 768}, Size{854, 480}),
                         name_of);

}  // namespace
