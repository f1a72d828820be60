// The settings screen and the ranking screen, driven as a player would: the name typed and the
// volumes moved reach the settings file on "SALVAR" (a blank name keeps the old one), the server
// field is checked as it is typed and stored as a relay's address, the back request stores nothing;
// "SOBRE" shows the version, the credits and the fonts' licences; the ranking shows what a "rank"
// reply holds, route by route.
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/system.h"
#include "engine/ui/scroll_area.h"
#include "protocol/codec.h"
#include "services/assets.h"
#include "support/shell_fixture.h"
#include "support/test_assets.h"
#include "ui/about_screen.h"
#include "ui/hud.h"
#include "ui/ranking_screen.h"
#include "ui/route_screen.h"
#include "ui/settings_screen.h"
#include "ui/stars.h"

namespace {

using shell_test::find_label;
using shell_test::Kind;

class Screens : public shell_test::ShellFixture {
 protected:
  tavro::SettingsScreen* open_settings() {
    start();
    EXPECT_TRUE(tap("AJUSTES"));
    frame();
    return static_cast<tavro::SettingsScreen*>(main->screen());
  }
  void type_name(tavro::SettingsScreen* s, const std::string& name) {
    tap(s->name_entry());
    s->name_entry()->set_text("");
    gui.text(name);
  }
  // The file as a fresh start would read it.
  std::unique_ptr<tavro::Settings> reloaded() {
    auto again = std::make_unique<tavro::Settings>(dir);
    again->load_settings();
    return again;
  }
};

TEST_F(Screens, SavingStoresTheTrimmedNameAndTheVolumesMovedOnScreen) {
  tavro::SettingsScreen* s = open_settings();
  ASSERT_EQ(kind(), Kind::SETTINGS_SCREEN);
  EXPECT_EQ(s->name_entry()->text(), "Zelbo");
  type_name(s, "  Bibi Neve  ");
  // A press at the slider's left end takes it to 0; the effect is immediate.
  eng::Slider* fx = s->effects_slider();
  frame();
  eng::PointerEvent e;
  e.touch = 0;
  e.pos = fx->to_global({1, fx->size().y / 2});
  e.kind = eng::PointerEvent::Kind::Down;
  e.pressed = true;
  gui.pointer(e);
  e.kind = eng::PointerEvent::Kind::Up;
  e.pressed = false;
  gui.pointer(e);
  EXPECT_FLOAT_EQ(settings.volume, 0.0f);
  s->music_slider()->set_value(0.3);
  EXPECT_NEAR(settings.music, 0.3f, 1e-6);
  ASSERT_TRUE(tap(s->vibration_toggle()));
  EXPECT_FALSE(settings.vibration);
  EXPECT_EQ(settings.player_name, "Zelbo") << "the name waits for the save";

  ASSERT_TRUE(tap("SALVAR"));
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_EQ(main->toast_label()->text(), "Ajustes salvos!");
  auto file = reloaded();
  EXPECT_EQ(file->player_name, "Bibi Neve");
  EXPECT_FLOAT_EQ(file->volume, 0.0f);
  EXPECT_NEAR(file->music, 0.3f, 1e-4);
  EXPECT_FALSE(file->vibration);
}

TEST_F(Screens, ABlankNameKeepsTheOldOneButTheRestIsStored) {
  tavro::SettingsScreen* s = open_settings();
  type_name(s, "   ");
  s->music_slider()->set_value(0.8);
  ASSERT_TRUE(tap("SALVAR"));
  auto file = reloaded();
  EXPECT_EQ(file->player_name, "Zelbo");
  EXPECT_NEAR(file->music, 0.8f, 1e-4);
}

TEST_F(Screens, TheBackRequestLeavesSettingsWithoutSaving) {
  tavro::SettingsScreen* s = open_settings();
  type_name(s, "Outro");
  s->effects_slider()->set_value(0.25);
  main->back_request();
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_EQ(settings.player_name, "Zelbo") << "a changed name is lost";
  EXPECT_NEAR(settings.volume, 0.25f, 1e-6) << "the volume stays set for the run";
  EXPECT_FALSE(std::filesystem::exists(settings.file_path())) << "nothing written";
  EXPECT_EQ(main->toast_label()->alpha(), 0.0f) << "and nothing said";
}

TEST_F(Screens, ASaveThatCannotBeWrittenSaysSo) {
  std::filesystem::remove_all(dir);
  std::ofstream(dir) << "a file where the folder should be";
  open_settings();
  ASSERT_TRUE(tap("SALVAR"));
  EXPECT_EQ(main->toast_label()->text(),
            "Não deu para gravar: os ajustes valem até fechar o jogo.");
  std::filesystem::remove(dir);
}

// The server field says, as it is typed, what the game will use; "SALVAR" stores the relay's
// address a bare "host:port" stands for, and refuses one that cannot be an address.
TEST_F(Screens, TheServerFieldIsCheckedAsItIsTypedAndSavedAsARelayAddress) {
  tavro::SettingsScreen* s = open_settings();
  ASSERT_NE(s->server_entry(), nullptr);
  EXPECT_EQ(s->server_entry()->text(), "") << "the built-in address is the empty field";
  EXPECT_NE(s->server_note()->text().find("padrão, 127.0.0.1:8787"), std::string::npos)
      << s->server_note()->text();
  struct Case {
    std::string typed, note;
    bool testable;
  };
  for (const Case& c : std::vector<Case>{
           {"192.168.0.10:8787", "Vai usar ws://192.168.0.10:8787/ws", true},
           {"http://192.168.0.10:8787/?sala=ABCD", "Vai usar ws://192.168.0.10:8787/ws", true},
           {"relay.example.org", "Vai usar wss://relay.example.org/ws", true},
           {"relay example", "não é um endereço", false},
           {"ftp://x", "não é um endereço", false},
       }) {
    tap(s->server_entry());
    s->server_entry()->set_text("");
    gui.text(c.typed);
    EXPECT_NE(s->server_note()->text().find(c.note), std::string::npos)
        << c.typed << ": " << s->server_note()->text();
    EXPECT_EQ(!s->test_button()->disabled(), c.testable) << c.typed;
  }
  // Still a bad address: "SALVAR" says so and stays; nothing is written.
  ASSERT_TRUE(tap("SALVAR"));
  EXPECT_EQ(kind(), Kind::SETTINGS_SCREEN);
  EXPECT_NE(s->server_note()->text().find("Corrija"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(settings.file_path()));

  s->server_entry()->set_text(" 192.168.0.10:8787 ");
  ASSERT_TRUE(tap("SALVAR"));
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_EQ(settings.server_url, "ws://192.168.0.10:8787/ws");
  EXPECT_EQ(reloaded()->server_url, "ws://192.168.0.10:8787/ws");

  // Opened again, the field holds the chosen address; emptied, the built-in one comes back.
  ASSERT_TRUE(tap("AJUSTES"));
  frame();
  s = static_cast<tavro::SettingsScreen*>(main->screen());
  EXPECT_EQ(s->server_entry()->text(), "ws://192.168.0.10:8787/ws");
  s->server_entry()->set_text("");
  ASSERT_TRUE(tap("SALVAR"));
  EXPECT_EQ(settings.server_url, tavro::Settings::default_server_url());
}

// Every control of the screen takes a finger on a phone held sideways: 48 CSS px of its 360 are
// 96 of the screen's 720 units.
TEST_F(Screens, SettingsControlsAreFingerSized) {
  scene.set_view_size({1480, 720});
  tavro::SettingsScreen* s = open_settings();
  frame();
  for (eng::Widget* w : std::vector<eng::Widget*>{
           s->name_entry(), s->effects_slider(), s->music_slider(), s->vibration_toggle(),
           s->server_entry(), s->test_button(), s->save_button()}) {
    EXPECT_GE(w->size().y, tavro::SettingsScreen::ROW);
    EXPECT_GE(w->size().x, tavro::SettingsScreen::ROW);
  }
}

class Ranking : public shell_test::ShellFixture {
 protected:
  tavro::RankingScreen* open() {
    start();
    EXPECT_TRUE(tap("RANKING"));
    frame();
    return static_cast<tavro::RankingScreen*>(main->screen());
  }
  // The labels of each line of the list, in order.
  std::vector<std::vector<eng::Label*>> lines(tavro::RankingScreen* r) {
    std::vector<std::vector<eng::Label*>> out;
    for (auto& c : r->list()->children()) {
      if (c->queued_for_free()) continue;
      std::vector<eng::Label*> ls;
      if (auto* l = dynamic_cast<eng::Label*>(c.get())) ls.push_back(l);
      for (auto& cc : c->children())
        if (auto* l = dynamic_cast<eng::Label*>(cc.get())) ls.push_back(l);
      out.push_back(ls);
    }
    return out;
  }
};

TEST_F(Ranking, ShowsTheRowsOfTheSelectedRouteFromARankReply) {
  tavro::RankingScreen* r = open();
  auto before = lines(r);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0][0]->text(), "Sem conexão com o servidor.");

  const auto reply = tavro::protocol::decode_server(R"({"t":"rank","data":{
    "0":[{"team":"Zelbo & Redi-riv","stars":3.0,"score":4820.0},
         {"team":"Tavro & Rerer","stars":2,"score":1500},
         {"team":"Bibi & Zelbo","stars":2,"score":950},
         {"team":"Duende417 & Redi-riv","stars":0,"score":12}],
    "2":[]}})");
  ASSERT_TRUE(reply.ok());
  r->on_message(reply.message);
  frame();
  auto rows = lines(r);
  ASSERT_EQ(rows.size(), 4u);
  const char* places[] = {"1º", "2º", "3º", "4º"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0]->text(), places[i]);
    EXPECT_EQ(rows[i][0]->settings().color, i < 3 ? tavro::UiKit::YELLOW : tavro::UiKit::WHITE);
    EXPECT_TRUE(rows[i][1]->clip_text()) << "long team names are cut, not wrapped";
  }
  EXPECT_EQ(rows[0][1]->text(), "Zelbo & Redi-riv");
  EXPECT_EQ(rows[0][2]->text(), "4.820");
  EXPECT_EQ(rows[1][2]->text(), "1.500");
  auto* stars =
      shell_test::find_widget<tavro::Stars>(*r->list(), [](tavro::Stars&) { return true; });
  ASSERT_NE(stars, nullptr);
  EXPECT_EQ(stars->count(), 3);

  // Other tabs: an empty list and a missing route read the same; nothing is asked again.
  for (int route : {1, 2}) {
    r->select(route);
    frame();
    auto empty = lines(r);
    ASSERT_EQ(empty.size(), 1u);
    std::vector<std::string> said;
    for (auto* l : empty[0]) said.push_back(l->text());
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "Ninguém entregou presentes nesta rota ainda. Seja a primeira dupla!"),
              said.end());
  }
  // Other messages leave the table alone.
  r->on_message(tavro::protocol::RoomUpdate{});
  r->select(0);
  frame();
  EXPECT_EQ(lines(r).size(), 4u);
  // An empty route invites the player to race it: the way to the routes.
  r->select(1);
  frame();
  ASSERT_TRUE(tap(tavro::RankingScreen::FIRST));
  frame();
  EXPECT_NE(dynamic_cast<tavro::RouteScreen*>(main->screen()), nullptr);
}

// Every numbered row can be watched and shared; its buttons name that row's run, and the shell
// asks the relay for it (here: offline, which says so instead) or hands on its watch link.
TEST_F(Ranking, EachNumberedRowHasAWatchAndAShareButtonForItsRun) {
  tavro::RankingScreen* r = open();
  const auto reply = tavro::protocol::decode_server(R"({"t":"rank","data":{
    "1":[{"team":"Zelbo & Redi-riv","stars":3,"score":4820,"id":41},
         {"team":"Tavro & Rerer","stars":2,"score":1500}]}})");
  ASSERT_TRUE(reply.ok());
  r->on_message(reply.message);
  r->select(1);
  frame();
  std::vector<eng::Button*> buttons;  // two a row: watch, share
  for (auto& line : r->list()->children())
    for (auto& c : line->children())
      if (auto* b = dynamic_cast<eng::Button*>(c.get()); b && !c->queued_for_free())
        buttons.push_back(b);
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[0]->text(), "ASSISTIR");
  EXPECT_EQ(buttons[1]->text(), tavro::RankingScreen::SHARE);
  EXPECT_FALSE(buttons[0]->disabled());
  EXPECT_FALSE(buttons[1]->disabled());
  EXPECT_TRUE(buttons[2]->disabled()) << "a row without an id cannot be asked for";
  EXPECT_TRUE(buttons[3]->disabled()) << "nor shared";
  std::vector<int> asked, shared_ids;
  std::vector<std::string> links;
  r->watch.connect([&](int id) { asked.push_back(id); });
  r->share.connect([&](int id) { shared_ids.push_back(id); });
  main->sharer = [&](const std::string& url, const std::string&) {
    links.push_back(url);
    return eng::ShareWay::Sheet;
  };
  settings.server_url = "wss://relay.example.org/ws";
  ASSERT_TRUE(tap(buttons[1]));
  ASSERT_TRUE(tap(buttons[3]));
  EXPECT_EQ(shared_ids, std::vector<int>{41});
  EXPECT_EQ(links, std::vector<std::string>{"https://relay.example.org/?assistir=41"});
  EXPECT_EQ(main->toast_label()->text(), "Escolha com quem compartilhar a corrida.");
  ASSERT_TRUE(tap(buttons[0]));
  ASSERT_TRUE(tap(buttons[2]));
  EXPECT_EQ(asked, std::vector<int>{41});
  EXPECT_EQ(main->toast_label()->text(), "Sem conexão com o servidor. Tentando de novo...");
  EXPECT_EQ(main->race(), nullptr);
}

TEST_F(Screens, RouteCardsShowTheBestResultOrNone) {
  settings.best["0"] = {1500, 2};
  start();
  main->show_routes(tavro::MenuChoice::Local);
  frame();
  auto* rs = static_cast<tavro::RouteScreen*>(main->screen());
  EXPECT_EQ(rs->role_button(tavro::Role::Pilot), nullptr) << "no roles on the local screen";
  EXPECT_NE(find_label(*rs->card(0), "Recorde: 1.500"), nullptr);
  EXPECT_NE(find_label(*rs->card(1), "Sem recorde"), nullptr);
  EXPECT_NE(find_label(*rs->card(0), "Fácil · manhã · 18 casas"), nullptr);
  EXPECT_NE(find_label(*rs->card(2), "ROTA 3"), nullptr);
}

}  // namespace

TEST_F(Ranking, OfflineItOffersARetryAndShowsThePlayersOwnBestPerRoute) {
  settings.best["1"] = {2480, 2};
  tavro::RankingScreen* r = open();
  frame();
  auto texts = [](eng::Item& root) {
    std::vector<std::string> out;
    std::function<void(eng::Item&)> walk = [&](eng::Item& it) {
      if (it.queued_for_free()) return;
      if (auto* l = dynamic_cast<eng::Label*>(&it)) out.push_back(l->text());
      if (auto* b = dynamic_cast<eng::Button*>(&it)) out.push_back(b->text());
      for (auto& c : it.children()) walk(*c);
    };
    walk(root);
    return out;
  };
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  EXPECT_TRUE(has(texts(*r->list()), tavro::RankingScreen::RETRY));
  EXPECT_TRUE(has(texts(*r->mine()), "Você ainda não jogou esta rota."));
  r->select(1);
  frame();
  EXPECT_TRUE(has(texts(*r->mine()), "2.480"));
  EXPECT_FALSE(has(texts(*r->mine()), "Você ainda não jogou esta rota."));
  // Pressed without a connection, it asks the relay client to connect at once.
  ASSERT_TRUE(tap(tavro::RankingScreen::RETRY));
  EXPECT_EQ(offline.state(), tavro::NetState::Connecting);
}

TEST_F(Screens, AboutShowsTheVersionTheCreditsAndEachFontsWholeLicenceAndGoesBack) {
  open_settings();
  ASSERT_TRUE(tap("SOBRE"));
  frame();
  auto* about = dynamic_cast<tavro::AboutScreen*>(main->screen());
  ASSERT_NE(about, nullptr);
  const std::vector<std::string>& lines = about->lines();
  auto shows = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(shows(tavro::AboutScreen::version_line()));
  EXPECT_TRUE(shows("CRÉDITOS"));
  for (const auto& f : tavro::AboutScreen::fonts()) {
    SCOPED_TRACE(f.name);
    // The licence file itself, from its first line to its last.
    std::ifstream in(tavro::testing::test_assets().path(f.licence_file));
    std::stringstream whole;
    whole << in.rdbuf();
    ASSERT_FALSE(whole.str().empty());
    EXPECT_TRUE(shows(whole.str()));
    EXPECT_TRUE(shows(std::string(f.name) + ": "));
  }
  ASSERT_TRUE(tap("VOLTAR"));
  frame();
  EXPECT_EQ(kind(), Kind::SETTINGS_SCREEN);
}
