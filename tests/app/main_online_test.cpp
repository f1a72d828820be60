// The shell and the lobby against a real relay server on loopback: creating a room turns the
// lobby into the room view, the start button follows the partner's presence, a partner who
// leaves is announced while the lobby stays, codes are checked before they travel, the server's
// refusals become toasts, and the server's start makes a host race with both names; a ranked run
// is watched from its row and shared as a link another player opens straight into watching it.
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include "engine/system.h"
#include "engine/ui/gui.h"
#include "engine/ui/text_entry.h"
#include "game/score_text.h"
#include "rules/bot_race.h"
#include "support/relay_harness.h"
#include "support/shell_fixture.h"
#include "ui/online_lobby.h"
#include "ui/race_screen.h"
#include "ui/ranking_screen.h"
#include "ui/results_screen.h"

namespace {

using shell_test::find_button;
using shell_test::find_label;
using shell_test::Kind;
using shell_test::kind_of;

class ShellOnline : public shell_test::ShellFixture {
 protected:
  ShellOnline()
      : host(tavro::testing::config(relay.url(), "Zelbo")),
        partner(tavro::testing::config(relay.url(), "Bibi")) {}

  // Frames with both clients polled, until `done` holds (false if it never does).
  bool until(const std::function<bool()>& done, int max_frames = 3000) {
    return ShellFixture::until(host, partner, done, max_frames);
  }
  tavro::OnlineLobby* lobby() {
    return main->screen() && kind() == Kind::ONLINE
               ? static_cast<tavro::OnlineLobby*>(main->screen())
               : nullptr;
  }
  eng::Button* start_button() {
    for (const char* t : {"COMEÇAR CORRIDA", "ESPERANDO PARCEIRO..."})
      if (auto* b = button(t)) return b;
    return nullptr;
  }
  void open_room() {
    main->show_online();
    ASSERT_TRUE(tap("CRIAR SALA"));
    EXPECT_EQ(main->toast_label()->text(), "Criando sala...");
    ASSERT_TRUE(until([&] { return lobby() && lobby()->showing_room() && start_button(); }));
  }
  void partner_joins() {
    partner.join_room(host.room().code);
    ASSERT_TRUE(until([&] { return button("COMEÇAR CORRIDA") != nullptr; }));
  }

  relay::testing::RelayHarness relay;
  tavro::Net host;
  tavro::Net partner;
};

TEST_F(ShellOnline, RoomViewFollowsThePartnerAndSurvivesTheirLeaving) {
  start(&host);
  partner.connect_server();
  ASSERT_TRUE(until([&] { return host.online() && partner.online(); }));
  open_room();
  EXPECT_EQ(lobby()->status_text().rfind("● conectado  (", 0), 0u) << lobby()->status_text();
  EXPECT_TRUE(start_button()->disabled());
  EXPECT_EQ(start_button()->text(), "ESPERANDO PARCEIRO...");
  EXPECT_NE(find_label(*lobby(), "Zelbo (você)"), nullptr);
  EXPECT_NE(find_label(*lobby(), "esperando..."), nullptr);
  EXPECT_NE(find_label(*lobby(), host.room().code), nullptr);

  partner_joins();
  EXPECT_FALSE(button("COMEÇAR CORRIDA")->disabled());
  EXPECT_NE(find_label(*lobby(), "Bibi"), nullptr);
  EXPECT_EQ(main->toast_label()->text(), "Bibi entrou na sala!") << "the owner hears who came";
  {
    // The partner's own lobby: the current route only, and the hint instead of the start.
    eng::Scene other;
    eng::Gui other_gui{other};
    tavro::Services s{nullptr, nullptr, &settings, &partner};
    auto* shell = other.root().add<tavro::Main>(s);
    shell->show_online();
    other.update(1.0 / 60);
    ASSERT_NE(shell->screen(), nullptr);
    eng::Item& view = *shell->screen();
    EXPECT_EQ(find_button(view, "COMEÇAR CORRIDA"), nullptr);
    EXPECT_EQ(find_button(view, "ESPERANDO PARCEIRO..."), nullptr);
    EXPECT_NE(find_label(view, "Quem criou a sala escolhe a rota e começa a corrida."), nullptr);
    EXPECT_NE(find_label(view, "Bibi (você)"), nullptr);
    ASSERT_NE(find_button(view, "Vila do Pinheiro"), nullptr);
    EXPECT_FALSE(find_button(view, "Vila do Pinheiro")->disabled());
    EXPECT_TRUE(find_button(view, "Lago dos Pinguins")->disabled());
    other.root().free_children();
    other.end_frame();
  }

  partner.leave_room();
  ASSERT_TRUE(until([&] { return main->toast_label()->text() == "Seu parceiro saiu da sala."; }));
  ASSERT_TRUE(until([&] { return start_button() && start_button()->disabled(); }));
  EXPECT_EQ(kind(), Kind::ONLINE) << "the lobby stays";

  // The back request leaves the lobby but keeps the room; reopening shows it at once.
  main->back_request();
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_TRUE(host.in_room());
  main->show_online();
  EXPECT_TRUE(lobby()->showing_room());
  // "VOLTAR" leaves it.
  ASSERT_TRUE(tap("VOLTAR"));
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_FALSE(host.in_room());
}

// The relay dies while the owner waits in a room: the room says plainly that it cannot be
// reached, and its code, QR code and link, which would lead nowhere, are not shown.
TEST_F(ShellOnline, ARoomWhoseRelayDiedSaysSoAndHidesItsCode) {
  start(&host);
  ASSERT_TRUE(until([&] { return host.online(); }));
  open_room();
  const std::string code = host.room().code;
  ASSERT_NE(find_label(*lobby(), code), nullptr);
  ASSERT_FALSE(lobby()->join_link().empty());
  relay.stop();
  ASSERT_TRUE(until([&] { return lobby() && find_label(*lobby(), "SALA INACESSÍVEL"); }));
  EXPECT_EQ(find_label(*lobby(), code), nullptr);
  EXPECT_EQ(find_label(*lobby(), "CÓDIGO DA SALA"), nullptr);
  EXPECT_TRUE(lobby()->join_link().empty());
  EXPECT_NE(lobby()->status_text(), "● conectado") << lobby()->status_text();
}

TEST_F(ShellOnline, CodesAreCheckedAndUpperCasedAndRefusalsBecomeToasts) {
  start(&host);
  ASSERT_TRUE(until([&] { return host.online(); }));
  main->show_online();
  frame();
  eng::TextEntry* code = lobby()->code_entry();
  ASSERT_NE(code, nullptr);
  ASSERT_TRUE(tap(code));
  gui.text("ab");
  EXPECT_EQ(code->text(), "AB");
  ASSERT_TRUE(tap("ENTRAR NA SALA"));
  EXPECT_EQ(main->toast_label()->text(), "O código tem 4 letras");
  ASSERT_TRUE(tap(code));
  code->set_caret(code->length());
  gui.text("9cde");
  EXPECT_EQ(code->text(), "AB9C") << "four characters at most";
  ASSERT_TRUE(tap("ENTRAR NA SALA"));
  EXPECT_EQ(main->toast_label()->text(), "Entrando na sala AB9C...");
  // No such room: the server's own words, in red.
  ASSERT_TRUE(until([&] { return main->toast_label()->text() != "Entrando na sala AB9C..."; }));
  EXPECT_EQ(main->toast_label()->settings().color, eng::Color::hex("fca5a5"));
  EXPECT_FALSE(host.in_room());
}

// A second phone opens the first one's join link: its game starts in the lobby with the code,
// joins as soon as it reaches the relay, and both see the room of two. The link shown in the room
// leads to the page this relay serves, and the lobby's QR code holds exactly that link.
TEST_F(ShellOnline, AJoinLinkOpensTheLobbyAndJoinsOnceConnected) {
  settings.server_url = relay.url();
  start(&host);
  ASSERT_TRUE(until([&] { return host.online(); }));
  open_room();
  const std::string code = host.room().code;
  EXPECT_EQ(lobby()->join_link(),
            "http://127.0.0.1:" + std::to_string(relay.port()) + "/?sala=" + code);

  eng::Scene other;
  eng::Gui other_gui{other};
  tavro::Services s{nullptr, nullptr, &settings, &partner};
  auto* shell = other.root().add<tavro::Main>(s);
  shell->join_by_link("zz");  // not a code: nothing happens
  EXPECT_EQ(kind_of(shell->screen()), Kind::MENU);
  std::string typed = code;
  for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  shell->join_by_link(" " + typed + " ");
  ASSERT_EQ(kind_of(shell->screen()), Kind::ONLINE);
  auto* their_lobby = static_cast<tavro::OnlineLobby*>(shell->screen());
  ASSERT_NE(their_lobby->code_entry(), nullptr);
  EXPECT_EQ(their_lobby->code_entry()->text(), code);
  EXPECT_FALSE(partner.in_room()) << "not connected yet: the join waits";
  ASSERT_TRUE(until([&] {
    other.update(1.0 / 60);
    return partner.in_room() && their_lobby == shell->screen() && their_lobby->showing_room();
  })) << shell->toast_label()->text();
  EXPECT_EQ(partner.room().code, code);
  ASSERT_TRUE(until([&] { return button("COMEÇAR CORRIDA") != nullptr; }));
  other.root().free_children();
  other.end_frame();
}

TEST_F(ShellOnline, TheServersStartMakesAHostRaceWithBothNames) {
  start(&host);
  partner.connect_server();
  ASSERT_TRUE(until([&] { return host.online() && partner.online(); }));
  open_room();
  partner_joins();
  ASSERT_TRUE(tap("COMEÇAR CORRIDA"));
  ASSERT_TRUE(until([&] { return main->race() != nullptr; }));
  EXPECT_EQ(main->screen(), nullptr);
  EXPECT_EQ(main->race()->mode(), tavro::RaceMode::Host);
  EXPECT_EQ(main->race()->setup().pilot_name(), "Zelbo");
  EXPECT_EQ(main->race()->setup().deliver_name(), "Bibi");
  // Leaving the race through its menu action also leaves the room.
  tavro::MainProbe::race_done(*main, "menu");
  EXPECT_FALSE(host.in_room());
  EXPECT_EQ(kind(), Kind::MENU);
}

TEST_F(ShellOnline, RankingAsksOnceAndShowsTheServersReply) {
  start(&host);
  ASSERT_TRUE(until([&] { return host.online(); }));
  // A race reported the way a finished local race reports it, on the seed the relay handed out
  // as soon as the client was connected: the relay ranks its replay.
  std::optional<int> seed;
  ASSERT_TRUE(until([&] { return (seed = host.take_seed()).has_value(); }));
  tavro::BotRace race(1, *seed);
  const tavro::RaceResult res = race.run();
  host.report_score(1, res.score, res.stars, "Zelbo & Redi-riv",
                    tavro::protocol::ReportMode::SoloPilot, *seed,
                    tavro::record_to_text(race.sim().record));
  frames(5);
  {
    relay::testing::WsClient watcher;  // waits for the replay to rank it
    ASSERT_TRUE(watcher.connect(relay.port()));
    watcher.hello("Vigia");
    // Asked at most 50 times a second, under the relay's message rate: a slow replay (a sanitizer
    // build) must not get the watcher cut off for flooding.
    ASSERT_TRUE(until(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          watcher.send(nlohmann::json{{"t", "rank"}});
          return watcher.recv_type("rank")["data"]["1"].size() == 1;
        },
        750));
  }
  ASSERT_TRUE(tap("RANKING"));
  EXPECT_NE(find_label(*main->screen(), "Carregando..."), nullptr);
  ASSERT_TRUE(until([&] {
    return find_label(*main->screen(),
                      "Ninguém entregou presentes nesta rota ainda. Seja a primeira dupla!");
  }));
  ASSERT_TRUE(tap("Lago dos Pinguins"));
  ASSERT_TRUE(until([&] { return find_label(*main->screen(), "Zelbo & Redi-riv") != nullptr; }));
  EXPECT_NE(find_label(*main->screen(), tavro::fmt_int(res.score)), nullptr);
  EXPECT_NE(find_label(*main->screen(), "1º"), nullptr);
}

// A race played by the game and ranked by a real relay's replay is watched from the ranking: the
// relay's copy of its record plays the very events the race had, at the same steps; its controls
// leave it back to the same tab, and a run the ranking does not hold is refused in words.
TEST_F(ShellOnline, ARankedRunIsWatchedFromTheRankingAsItWasPlayedAndSharedAsALink) {
  auto logged = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("[ev ", 0) == 0) lines.push_back(line.substr(line.find(']')));
    return lines;
  };
  // Frames of 0.1 s (six steps each), the relay client polled, until `done` holds.
  auto run_until = [&](const std::function<bool()>& done, int max_frames) {
    for (int i = 0; i < max_frames; ++i) {
      host.update(0.1);
      frame(0.1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  settings.server_url = relay.url();
  start(&host);
  main->set_event_log(true);
  ASSERT_TRUE(until([&] { return host.online() && host.has_seed(); }));
  main->start_local(tavro::RaceMode::SoloPilot, 1);
  ASSERT_NE(main->race(), nullptr);
  ASSERT_TRUE(main->race()->setup().server_seed());
  main->race()->limit_time(30.0);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(run_until([&] { return main->race()->finished(); }, 800));
  const std::vector<std::string> played = logged(::testing::internal::GetCapturedStdout());
  ASSERT_GT(played.size(), 3u);
  // Acknowledged once the relay's replay ranked it, with the run it became: its results offer to
  // share it.
  ASSERT_TRUE(until([&] { return host.unacknowledged_reports() == 0; }, 6000));
  std::vector<std::string> shared;
  main->sharer = [&](const std::string& url, const std::string&) {
    shared.push_back(url);
    return eng::ShareWay::Clipboard;
  };
  auto* screen = dynamic_cast<tavro::RaceScreen*>(&main->race()->ui());
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(until([&] { return screen->results() && screen->results()->share_button(); }));
  ASSERT_TRUE(tap(screen->results()->share_button()));
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(main->toast_label()->text(), "Link da corrida copiado!");
  tavro::MainProbe::race_done(*main, "menu");

  ASSERT_TRUE(tap("RANKING"));
  ASSERT_TRUE(tap("Lago dos Pinguins"));
  ASSERT_TRUE(until([&] { return button("ASSISTIR") != nullptr; }));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(tap("ASSISTIR"));
  EXPECT_EQ(main->toast_label()->text(), "Buscando a corrida...");
  ASSERT_TRUE(until([&] { return main->race() && main->race()->watching(); }));
  EXPECT_EQ(main->screen(), nullptr);
  EXPECT_EQ(main->race()->setup().pilot_name(), "Zelbo");
  EXPECT_EQ(main->race()->setup().deliver_name(), "Redi-riv");
  ASSERT_TRUE(run_until([&] { return main->race()->finished(); }, 800));
  EXPECT_EQ(logged(::testing::internal::GetCapturedStdout()), played);

  ASSERT_TRUE(tap(shell_test::find_button(*main->race(), "SAIR")));
  frame();
  ASSERT_EQ(kind(), Kind::RANKING);
  EXPECT_EQ(static_cast<tavro::RankingScreen*>(main->screen())->route(), 1);
  EXPECT_EQ(main->race(), nullptr);

  // Shared from its row: the same link as from the results.
  ASSERT_TRUE(until([&] { return button(tavro::RankingScreen::SHARE) != nullptr; }));
  ASSERT_TRUE(tap(tavro::RankingScreen::SHARE));
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[1], shared[0]);
  EXPECT_EQ(main->toast_label()->text(), "Link da corrida copiado!");
  const std::string prefix = "http://127.0.0.1:" + std::to_string(relay.port()) + "/?assistir=";
  ASSERT_EQ(shared[0].rfind(prefix, 0), 0u) << shared[0];
  EXPECT_EQ(tavro::Main::share_toast(eng::ShareWay::Sheet, shared[0]),
            "Escolha com quem compartilhar a corrida.");
  EXPECT_EQ(tavro::Main::share_toast(eng::ShareWay::None, shared[0]),
            "Não deu para compartilhar. O link é " + shared[0]);

  // Another player opens only the link: the ranking, and the run once the relay greeted them.
  {
    eng::Scene other;
    eng::Gui other_gui{other};
    tavro::Services s{nullptr, nullptr, &settings, &partner, &tavro::testing::test_assets()};
    auto* shell = other.root().add<tavro::Main>(s);
    shell->watch_by_link("3x");  // no run's id: nothing happens
    EXPECT_EQ(kind_of(shell->screen()), Kind::MENU);
    shell->watch_by_link(shared[0].substr(prefix.size()));
    EXPECT_EQ(kind_of(shell->screen()), Kind::RANKING);
    ASSERT_TRUE(until([&] {
      other.update(1.0 / 60);
      other.end_frame();
      return shell->race() && shell->race()->watching();
    })) << shell->toast_label()->text();
    EXPECT_EQ(shell->race()->setup().pilot_name(), "Zelbo");
    EXPECT_EQ(shell->race()->setup().route(), 1);
    other.root().free_children();
    other.end_frame();
  }

  const struct {
    int id;
    const char* err;
  } refused[] = {{987654, "Esta corrida não está mais no ranking."}, {0, "Corrida inválida."}};
  for (const auto& r : refused) {
    main->watch_run(r.id);
    ASSERT_TRUE(until([&] { return main->toast_label()->text() == r.err; })) << r.id;
    EXPECT_EQ(main->race(), nullptr);
    EXPECT_EQ(kind(), Kind::RANKING);
  }
}

// A game whose built-in relay is not there: the player types the relay's machine and port in
// AJUSTES, "TESTAR" hears it answer, "SALVAR" connects there at once, and the lobby says which
// server it is on.
TEST_F(ShellOnline, AServerTypedInSettingsIsTestedThenUsedAndShownInTheLobby) {
  settings.server_url = "ws://127.0.0.1:9/ws";
  tavro::Net game(settings);
  start(&game);
  ASSERT_TRUE(tap("AJUSTES"));
  frame();
  auto* s = static_cast<tavro::SettingsScreen*>(main->screen());
  const std::string machine = "127.0.0.1:" + std::to_string(relay.port());
  EXPECT_EQ(s->server_entry()->text(), "ws://127.0.0.1:9/ws");
  tap(s->server_entry());
  s->server_entry()->set_text("");
  gui.text(machine);
  ASSERT_TRUE(tap(s->test_button()));
  EXPECT_NE(s->server_note()->text().find("Testando ws://" + machine + "/ws"), std::string::npos)
      << s->server_note()->text();
  ASSERT_TRUE(until([&] {
    game.update(1.0 / 60);
    return s->server_note()->text().find("Respondeu em") != std::string::npos;
  })) << s->server_note()->text();
  EXPECT_EQ(s->server_note()->text().rfind("Respondeu em ", 0), 0u);
  EXPECT_FALSE(game.online()) << "the test leaves the game's own connection alone";

  ASSERT_TRUE(tap("SALVAR"));
  EXPECT_EQ(settings.server_url, "ws://" + machine + "/ws");
  ASSERT_TRUE(until([&] {
    game.update(1.0 / 60);
    return game.online();
  }));
  main->show_online();
  frame();
  ASSERT_NE(lobby(), nullptr);
  EXPECT_EQ(lobby()->server_text(), machine);
  EXPECT_NE(find_label(*lobby(), machine), nullptr);
}

}  // namespace
