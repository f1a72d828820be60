#pragma once
// Every screen and race moment a player meets, visited in order on the shell fixture: the menu
// (with a toast), both route lists, the settings, the ranking (offline, after a retry, with a
// table, a route nobody raced), the online entry offline, a race in each mode (with a toast, then
// paused), the results of a solo and of a local race (with a toast), and, against a test relay,
// the online room alone and with a partner. A check derives from the tour and says what it does
// with each moment in `look`; the tests that share it look at the same screens.

#include <functional>
#include <string>

#include "support/relay_harness.h"
#include "support/shell_fixture.h"
#include "ui/race_screen.h"
#include "ui/ranking_screen.h"
#include "ui/results_screen.h"

namespace shell_test {

class ScreenTour : public ShellFixture {
 protected:
  // Called once each screen or moment is up, named for a failure message.
  virtual void look(const std::string& what) = 0;

  void race_to_results(tavro::RaceMode mode) {
    main->start_local(mode, 1);
    ASSERT_NE(main->race(), nullptr);
    main->race()->limit_time(4);
    auto* rs = dynamic_cast<tavro::RaceScreen*>(&main->race()->ui());
    for (int i = 0; i < 1200 && !(rs->results() && rs->results()->alpha() >= 1.0f); ++i) frame();
    ASSERT_TRUE(rs->results());
  }

  void tour_every_screen() {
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
    if (HasFatalFailure()) return;
    look("results of a solo race");
    main->toast("Resultado recusado pelo servidor: corrida curta demais",
                eng::Color::hex("fca5a5"));
    look("results with a toast");
    race_to_results(tavro::RaceMode::Local);
    if (HasFatalFailure()) return;
    look("results of a local race");
  }

  void tour_the_room() {
    relay::testing::RelayHarness relay;
    tavro::Net host(tavro::testing::config(relay.url(), "Zelbo"));
    tavro::Net partner(tavro::testing::config(relay.url(), "Bibi com um nome bem comprido"));
    start(&host);
    partner.connect_server();
    auto until = [&](const std::function<bool()>& done) {
      return ShellFixture::until(host, partner, done);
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
};

}  // namespace shell_test
