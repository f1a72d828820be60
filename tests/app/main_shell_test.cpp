// The shell's screen flow: the menu's picks, the back rule on every screen, races started from
// the route screen with their names and fresh seeds, what each end-of-race action does, the
// server messages it acts on without a server, and the toast's timing.
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio/mixer.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "game/world_view.h"
#include "protocol/codec.h"
#include "rules/race_record.h"
#include "rules/route.h"
#include "services/refusal_text.h"
#include "services/sfx.h"
#include "support/race_probe.h"
#include "support/shell_fixture.h"
#include "ui/lesson_coach.h"
#include "ui/pause_overlay.h"
#include "ui/route_screen.h"

namespace {

using shell_test::Kind;
using shell_test::ShellFixture;
using tavro::MainProbe;

class ShellFlow : public ShellFixture {
 protected:
  // Hands the shell a message through the relay client, as if its frame had arrived.
  void msg(const nlohmann::json& wire) {
    ASSERT_TRUE(tavro::protocol::decode_server(wire.dump()).ok()) << wire.dump();
    tavro::NetProbe::feed(offline, wire.dump());
  }
  // This client (id 1) in a room of two, in `role`.
  void in_room(const char* role) {
    const char* other = std::string_view(role) == "pilot" ? "deliverer" : "pilot";
    msg({{"t", "joined"}, {"id", 1}, {"token", "t"}});
    msg({{"t", "room"},
         {"room",
          {{"code", "ABCD"},
           {"owner", 1},
           {"route", 0},
           {"players",
            {{{"id", 1}, {"name", "Zelbo"}, {"role", role}, {"online", true}},
             {{"id", 2}, {"name", "Par"}, {"role", other}, {"online", true}}}}}}});
  }
};

// Records what the race hands its online side.
class RecordingLink : public tavro::RaceLink {
 public:
  explicit RecordingLink(std::vector<tavro::protocol::ServerMessage>* seen) : _seen(seen) {}
  void on_net(const tavro::protocol::ServerMessage& m) override { _seen->push_back(m); }

 private:
  std::vector<tavro::protocol::ServerMessage>* _seen;
};

// A settings file the store refused is said to the player on the first screen, and only there.
TEST_F(ShellFlow, ARefusedSettingsFileIsSaidOnceOnTheFirstScreen) {
  std::ofstream(settings.file_path(), std::ios::binary)
      << std::string(tavro::Settings::MAX_FILE_BYTES + 1, '#');
  settings.load_settings();
  ASSERT_FALSE(settings.refusal().empty());
  start();
  EXPECT_EQ(main->toast_label()->text(), settings.refusal());
  EXPECT_GT(main->toast_label()->alpha(), 0.0f);
  main->show_ranking();
  frames(600);
  main->show_menu();
  frames(10);
  EXPECT_EQ(main->toast_label()->alpha(), 0.0f);
}

TEST_F(ShellFlow, MenuPicksOpenTheirScreens) {
  struct Case {
    const char* button;
    Kind kind;
    const char* mode;  // route screen only
  };
  const Case cases[] = {{"JOGAR JUNTOS · MESMO CELULAR", Kind::ROUTES, "local"},
                        {"TREINAR COM O REDI-RIV", Kind::ROUTES, "solo"},
                        {"JOGAR ONLINE COM UM AMIGO", Kind::ONLINE, nullptr},
                        {"RANKING", Kind::RANKING, nullptr},
                        {"AJUSTES", Kind::SETTINGS_SCREEN, nullptr}};
  start();
  ASSERT_EQ(kind(), Kind::MENU);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    main->show_menu();
    ASSERT_TRUE(tap(c.button));
    ASSERT_NE(main->screen(), nullptr);
    EXPECT_EQ(kind(), c.kind);
    if (c.mode) {
      EXPECT_EQ(static_cast<tavro::RouteScreen*>(main->screen())->solo,
                std::string(c.mode) == "solo");
    }
    frame();  // the old screen goes at the end of the frame
    EXPECT_EQ(main->ui()->children().size(), 1u);
    EXPECT_EQ(main->ui()->children()[0]->children().size(), 1u) << "one screen at a time";
  }
}

TEST_F(ShellFlow, TheGuidedRaceComesFirstAndFromTheMenuAndIsNeverForcedOnceDoneOrSkipped) {
  start();
  main->first_launch();
  ASSERT_NE(main->race(), nullptr);
  EXPECT_TRUE(main->race()->setup().lesson());
  // Skipped from its first card: the menu, and the settings file says so.
  frames(300);
  ASSERT_TRUE(tap(shell_test::find_button(*main, tavro::LessonCoach::SKIP)));
  frame();
  EXPECT_EQ(main->race(), nullptr);
  EXPECT_EQ(kind(), Kind::MENU);
  tavro::Settings stored(dir);
  ASSERT_TRUE(stored.load_settings());
  EXPECT_TRUE(stored.tutorial_done);
  main->first_launch();
  EXPECT_EQ(main->race(), nullptr);

  // "COMO JOGAR" plays it again, to its last card, whose button goes back to the menu.
  ASSERT_TRUE(tap("COMO JOGAR"));
  ASSERT_NE(main->race(), nullptr);
  ASSERT_TRUE(main->race()->setup().lesson());
  frames(300);
  tavro::SimEvent end{tavro::EventKind::End};
  tavro::RaceProbe::fx(*main->race(), end);
  frames(2);
  EXPECT_FALSE(main->race()->results_shown());
  ASSERT_TRUE(tap(shell_test::find_button(*main, tavro::LessonCoach::PLAY)));
  frame();
  EXPECT_EQ(main->race(), nullptr);
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_TRUE(settings.best.empty());
}

TEST_F(ShellFlow, ThePauseMenusSwitchesActAtOnceAreStoredAndGiveBackTheVolumeThatWas) {
  settings.volume = 0.6f;
  settings.music = 0.0f;  // already off: switched on, the usual volume
  start();
  main->start_local(tavro::RaceMode::Local, 0);
  frames(3);
  main->back_request();
  frame();
  auto* pause = shell_test::find_widget<tavro::PauseOverlay>(
      scene.root(), [](tavro::PauseOverlay&) { return true; });
  ASSERT_NE(pause, nullptr);
  ASSERT_EQ(pause->switches().size(), 3u);
  eng::Toggle* sound = pause->switches()[0];
  eng::Toggle* music = pause->switches()[1];
  eng::Toggle* buzz = pause->switches()[2];
  EXPECT_TRUE(sound->on());
  EXPECT_FALSE(music->on());
  EXPECT_TRUE(buzz->on());
  auto stored = [&] {
    auto s = std::make_unique<tavro::Settings>(dir);
    EXPECT_TRUE(s->load_settings());
    return s;
  };
  ASSERT_TRUE(tap(sound));
  EXPECT_EQ(settings.volume, 0.0f);
  EXPECT_EQ(stored()->volume, 0.0f);
  ASSERT_TRUE(tap(music));
  EXPECT_EQ(settings.music, tavro::Settings::USUAL_MUSIC);
  ASSERT_TRUE(tap(buzz));
  EXPECT_FALSE(stored()->vibration);
  ASSERT_TRUE(tap(sound));
  EXPECT_EQ(settings.volume, 0.6f);
  EXPECT_EQ(stored()->volume, 0.6f);
  EXPECT_TRUE(main->race()->paused()) << "a switch leaves the race paused";
}

TEST_F(ShellFlow, BackRequestGoesToTheMenuFromEveryScreenAndQuitsFromTheMenu) {
  start();
  for (const char* b : {"JOGAR JUNTOS · MESMO CELULAR", "TREINAR COM O REDI-RIV",
                        "JOGAR ONLINE COM UM AMIGO", "RANKING", "AJUSTES"}) {
    SCOPED_TRACE(b);
    ASSERT_TRUE(tap(b));
    ASSERT_NE(kind(), Kind::MENU);
    main->back_request();
    EXPECT_EQ(kind(), Kind::MENU);
    EXPECT_FALSE(main->quit_asked());
  }
  main->back_request();
  EXPECT_TRUE(main->quit_asked());
}

TEST_F(ShellFlow, BackDuringARaceOpensItsPauseInsteadOfLeaving) {
  start().start_local(tavro::RaceMode::Local, 0);
  ASSERT_NE(main->race(), nullptr);
  frames(3);
  main->back_request();
  ASSERT_NE(main->race(), nullptr);
  EXPECT_TRUE(main->race()->paused());
  EXPECT_EQ(main->screen(), nullptr);
  EXPECT_FALSE(main->quit_asked());
}

TEST_F(ShellFlow, LosingTheWindowPausesTheRaceAndSilencesTheSoundUntilItComesBack) {
  eng::Mixer mixer;
  tavro::Sfx sfx(mixer);
  settings.set_volume_sink(&sfx);
  main = scene.root().add<tavro::Main>(tavro::Services{nullptr, &sfx, &settings, &offline});
  frame();
  main->focus_changed(false);  // on the menu: only the sound goes
  EXPECT_TRUE(mixer.muted());
  EXPECT_NE(main->screen(), nullptr);
  main->focus_changed(true);
  EXPECT_FALSE(mixer.muted());
  for (tavro::RaceMode mode :
       {tavro::RaceMode::Local, tavro::RaceMode::SoloPilot, tavro::RaceMode::SoloDeliver}) {
    SCOPED_TRACE(int(mode));
    main->start_local(mode, 0);
    frames(3);
    ASSERT_NE(main->race(), nullptr);
    main->focus_changed(false);
    EXPECT_TRUE(main->race()->paused());
    frame();
    EXPECT_NE(shell_test::find_widget<tavro::PauseOverlay>(
                  scene.root(), [](tavro::PauseOverlay&) { return true; }),
              nullptr);
    EXPECT_TRUE(mixer.muted());
    main->focus_changed(true);
    EXPECT_TRUE(main->race()->paused()) << "the player resumes from the pause menu";
    EXPECT_FALSE(mixer.muted());
  }
  settings.volume = 0.0f;  // a player who muted the game keeps it muted on return
  main->focus_changed(false);
  main->focus_changed(true);
  EXPECT_TRUE(mixer.muted());
  scene.root().free_children();
  scene.end_frame();
  settings.set_volume_sink(nullptr);
}

TEST_F(ShellFlow, RouteCardsStartRacesWithTheirModeNamesAndAFreshSeed) {
  struct Case {
    const char* menu;
    const char* role_button;  // null: keep the default
    int card;
    const char* mode;
    const char* pilot;
    const char* deliverer;
  };
  const Case cases[] = {
      {"JOGAR JUNTOS · MESMO CELULAR", nullptr, 0, "local", "Tavro", "Rerer"},
      {"TREINAR COM O REDI-RIV", nullptr, 2, "solo_pilot", "Zelbo", "Redi-riv"},
      {"TREINAR COM O REDI-RIV", "ENTREGADOR", 1, "solo_deliver", "Redi-riv", "Zelbo"},
  };
  start();
  std::set<long long> seeds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    main->show_menu();
    ASSERT_TRUE(tap(c.menu));
    if (c.role_button) {
      ASSERT_TRUE(tap(c.role_button));
    }
    auto* rs = static_cast<tavro::RouteScreen*>(main->screen());
    ASSERT_TRUE(tap(rs->card(c.card)));
    tavro::Race* r = main->race();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(main->screen(), nullptr);
    EXPECT_EQ(tavro::to_string(r->mode()), c.mode);
    EXPECT_EQ(r->setup().route(), c.card);
    EXPECT_EQ(r->setup().pilot_name(), c.pilot);
    EXPECT_EQ(r->setup().deliver_name(), c.deliverer);
    EXPECT_GE(r->setup().seed(), 1);
    EXPECT_LE(r->setup().seed(), 1000000);
    seeds.insert(r->setup().seed());
    ASSERT_TRUE(main->last());
    EXPECT_EQ(tavro::to_string(main->last()->mode()), c.mode);
    frame();
  }
  EXPECT_GT(seeds.size(), 1u) << "every race draws its own seed";
}

TEST_F(ShellFlow, NamesFollowTheModeAndUnknownModesGetTheCharacters) {
  start();
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(MainProbe::names_for(*main, "local"), (P{"Tavro", "Rerer"}));
  EXPECT_EQ(MainProbe::names_for(*main, "solo_pilot"), (P{"Zelbo", "Redi-riv"}));
  EXPECT_EQ(MainProbe::names_for(*main, "solo_deliver"), (P{"Redi-riv", "Zelbo"}));
  EXPECT_EQ(MainProbe::names_for(*main, "host"), (P{"Tavro", "Rerer"}));
}

TEST_F(ShellFlow, RaceEndActionsRepeatSwapAdvanceOrLeave) {
  start();
  const int last = tavro::Route::route_count() - 1;

  main->start_local(tavro::RaceMode::Local, 1);
  MainProbe::race_done(*main, "again");
  EXPECT_EQ(main->race()->mode(), tavro::RaceMode::Local);
  EXPECT_EQ(main->race()->setup().route(), 1);

  MainProbe::race_done(*main, "swap");
  EXPECT_EQ(main->race()->mode(), tavro::RaceMode::Local);
  EXPECT_EQ(main->race()->setup().route(), 1);
  EXPECT_EQ(main->toast_label()->text(), "Troquem de lugar: quem lançava agora pilota!");

  main->start_local(tavro::RaceMode::SoloPilot, last);
  MainProbe::race_done(*main, "next");
  EXPECT_EQ(main->race()->setup().route(), last) << "never past the last route";
  MainProbe::race_done(*main, "swap");
  EXPECT_EQ(main->race()->mode(), tavro::RaceMode::SoloDeliver);
  frame();

  MainProbe::race_done(*main, "menu");
  EXPECT_EQ(main->race(), nullptr);
  ASSERT_NE(main->screen(), nullptr);
  EXPECT_EQ(kind(), Kind::MENU);
  // After a "solo_deliver" race the solo screen opens on the deliverer.
  main->show_routes(tavro::MenuChoice::Solo);
  EXPECT_EQ(static_cast<tavro::RouteScreen*>(main->screen())->role, tavro::Role::Deliverer);
  main->show_routes(tavro::MenuChoice::Local);
  EXPECT_EQ(static_cast<tavro::RouteScreen*>(main->screen())->role, tavro::Role::Pilot);

  main->start_local(tavro::RaceMode::SoloPilot, 0);
  MainProbe::race_done(*main, "lobby");
  EXPECT_EQ(main->race(), nullptr);
  EXPECT_EQ(kind(), Kind::ONLINE);
  frame();
}

// "REVER CORRIDA" plays the race just run from its record; leaving comes back to that race's
// own results, whose buttons still lead on. A run that arrives unasked starts nothing.
TEST_F(ShellFlow, TheRaceJustPlayedIsWatchedAndLeftBackToItsResults) {
  start().start_local(tavro::RaceMode::SoloPilot, 0);
  tavro::Race* played = main->race();
  played->limit_time(6.0);
  for (int i = 0; i < 200 && !played->results_shown(); ++i) frame(0.1);
  ASSERT_TRUE(played->results_shown());
  ASSERT_TRUE(tap(shell_test::find_button(*played, "REVER CORRIDA")));
  tavro::Race* watched = main->race();
  ASSERT_NE(watched, played);
  ASSERT_TRUE(watched->watching());
  EXPECT_EQ(watched->setup().record()->pilot, played->sim()->record.pilot);
  EXPECT_EQ(watched->setup().pilot_name(), "Zelbo");
  frames(30);
  // The back request leaves a watched race (it has no pause menu to open).
  main->back_request();
  EXPECT_EQ(main->race(), played);
  EXPECT_TRUE(played->results_shown());
  frame();
  EXPECT_EQ(main->scene()->clear_color(), played->world()->pal->snow) << "the world's snow again";
  ASSERT_TRUE(tap(shell_test::find_button(*played, "REVER CORRIDA")));
  ASSERT_TRUE(main->race()->watching());
  ASSERT_TRUE(tap(shell_test::find_button(*main->race(), "SAIR")));
  EXPECT_EQ(main->race(), played);
  ASSERT_TRUE(tap(shell_test::find_button(*played, "DE NOVO")));
  EXPECT_NE(main->race(), played);
  EXPECT_EQ(main->race()->mode(), tavro::RaceMode::SoloPilot);

  MainProbe::race_done(*main, "menu");
  main->show_ranking();
  tavro::protocol::RunRecord run;
  run.row = {"A & B", 1, 10, 5};
  run.record = tavro::record_to_text(played->sim()->record);
  MainProbe::msg(*main, run);
  EXPECT_EQ(main->race(), nullptr) << "nobody asked for it";
}

TEST_F(ShellFlow, ServerMessagesWithoutAServer) {
  start();
  // A refusal shows the game's words for its code, in red.
  msg({{"t", "err"}, {"code", "no_such_room"}});
  EXPECT_EQ(main->toast_label()->text(), "Nenhuma sala com esse código.");
  EXPECT_EQ(main->toast_label()->settings().color, eng::Color::hex("fca5a5"));
  // A code of a newer relay still tells the player something.
  msg({{"t", "err"}, {"code", "a_newer_rule"}});
  EXPECT_EQ(main->toast_label()->text(),
            tavro::refusal_text(tavro::protocol::RefusalCode::Unknown));
  // Words in place of a code are no refusal the game reads: nothing of them is shown.
  msg({{"t", "err"}, {"code", "no_such_room"}});
  tavro::NetProbe::feed(
      offline,
      nlohmann::json(
          {{"t", "err"}, {"msg", std::string(100, '\n') + "Sala\ncheia " + std::string(250, 'x')}})
          .dump());
  EXPECT_EQ(main->toast_label()->text(), "Nenhuma sala com esse código.");

  // A start while in no room, or a partner leaving it, is none of ours.
  msg({{"t", "start"}, {"route", 2.0}, {"seed", 4321.0}});
  EXPECT_EQ(main->race(), nullptr);
  msg({{"t", "partner_left"}});
  EXPECT_EQ(main->toast_label()->text(), "Nenhuma sala com esse código.");

  // In a room, a start makes the race of my role there.
  in_room("pilot");
  msg({{"t", "start"}, {"route", 2.0}, {"seed", 4321.0}});
  tavro::Race* r = main->race();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mode(), tavro::RaceMode::Host);
  EXPECT_EQ(r->setup().route(), 2);
  EXPECT_EQ(r->setup().seed(), 4321);
  EXPECT_EQ(r->setup().pilot_name(), "Zelbo");
  EXPECT_EQ(r->setup().deliver_name(), "Par");
  EXPECT_FALSE(main->last()) << "online races leave the last local race alone";

  // Room and race traffic reach the running race.
  std::vector<tavro::protocol::ServerMessage> seen;
  r->set_link(std::make_unique<RecordingLink>(&seen));
  msg({{"t", "room"},
       {"room",
        {{"code", "ABCD"}, {"owner", 1}, {"route", 0}, {"players", nlohmann::json::array()}}}});
  msg({{"t", "r"}, {"d", {{"k", "s"}}}});
  msg({{"t", "left"}});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<tavro::protocol::Relay>(seen[1]));

  // The partner leaving ends an unfinished online race and opens the lobby.
  msg({{"t", "partner_left"}});
  EXPECT_EQ(main->toast_label()->text(), "Seu parceiro saiu da sala.");
  EXPECT_EQ(main->race(), nullptr);
  EXPECT_EQ(kind(), Kind::ONLINE);
  frame();

  // ...but a finished one keeps its results on screen.
  in_room("pilot");
  msg({{"t", "start"}, {"route", 0}, {"seed", 7}});
  ASSERT_NE(main->race(), nullptr);
  tavro::RaceProbe::set_finished(*main->race());
  msg({{"t", "partner_left"}});
  EXPECT_NE(main->race(), nullptr);
  EXPECT_EQ(main->screen(), nullptr);
}

TEST_F(ShellFlow, PartnerLeavingALocalRaceOnlyToasts) {
  start().start_local(tavro::RaceMode::Local, 0);
  msg({{"t", "partner_left"}});
  EXPECT_NE(main->race(), nullptr);
}

TEST_F(ShellFlow, ALobbyRequestWithoutAConnectionIsRefusedWithAToast) {
  start();
  ASSERT_FALSE(offline.online());
  main->show_online();
  ASSERT_TRUE(tap("CRIAR SALA"));
  EXPECT_EQ(main->toast_label()->text(), "Sem conexão com o servidor. Tentando de novo...");
  EXPECT_EQ(main->toast_label()->settings().color, eng::Color::hex("fca5a5"));
}

TEST_F(ShellFlow, ASecondToastReplacesTheFirstAndHoldsFromItsOwnStart) {
  start();
  eng::Label* t = main->toast_label();
  EXPECT_EQ(t->alpha(), 0.0f) << "hidden until the first toast";
  main->toast("primeiro");
  frames(60);  // 1 s
  main->toast("segundo", eng::Color::hex("fde68a"));
  EXPECT_EQ(t->text(), "segundo");
  frames(138);  // 2.3 s into the second toast: the first one's fade would be over by now
  EXPECT_FLOAT_EQ(t->alpha(), 1.0f);
  frames(12);  // 2.5 s: fading
  EXPECT_GT(t->alpha(), 0.0f);
  EXPECT_LT(t->alpha(), 1.0f);
  frames(30);  // 3.0 s
  EXPECT_FLOAT_EQ(t->alpha(), 0.0f);
}

TEST_F(ShellFlow, AStartOrACardOutsideTheGamesRoutesStartsNoRace) {
  start();
  // From the wire: a route the game does not have, or a seed no race is made with, never
  // becomes a message...
  for (const nlohmann::json& m : {nlohmann::json{{"t", "start"}, {"route", 3}, {"seed", 7}},
                                  nlohmann::json{{"t", "start"}, {"route", -1}, {"seed", 7}},
                                  nlohmann::json{{"t", "start"}, {"route", 1}, {"seed", 0}}}) {
    EXPECT_FALSE(tavro::protocol::decode_server(m.dump()).ok()) << m.dump();
  }
  // ...and a record made by hand with them starts nothing either.
  for (const tavro::protocol::RaceStart& bad :
       {tavro::protocol::RaceStart{3, 7}, tavro::protocol::RaceStart{-1, 7},
        tavro::protocol::RaceStart{1, 0}}) {
    MainProbe::msg(*main, bad);
    EXPECT_EQ(main->race(), nullptr) << bad.route << " " << bad.seed;
  }
  // From inside: the shell's own entry refuses as well, and remembers nothing.
  main->start_local(tavro::RaceMode::Local, tavro::Route::route_count());
  EXPECT_EQ(main->race(), nullptr);
  EXPECT_FALSE(main->last());
  in_room("deliverer");
  msg({{"t", "start"}, {"route", 1}, {"seed", 7}});
  ASSERT_NE(main->race(), nullptr);
  EXPECT_EQ(main->race()->setup().route(), 1);
}

}  // namespace

// The relay stopped keeping a place of the pair mid-race: the partner's (it was away and is gone)
// or this player's own (back after too long, it is a stranger with no room). The race ends where
// it stood, says its result stays on this device, and shows it.
TEST_F(ShellFlow, APlaceTheRelayLetGoEndsTheRaceWithItsResultKeptHere) {
  struct Case {
    const char* what;
    std::vector<nlohmann::json> wire;
    const char* toast;
  };
  const nlohmann::json partner_away = {
      {"t", "room"},
      {"room",
       {{"code", "ABCD"},
        {"owner", 1},
        {"route", 0},
        {"players",
         {{{"id", 1}, {"name", "Zelbo"}, {"role", "pilot"}, {"online", true}},
          {{"id", 2}, {"name", "Par"}, {"role", "deliverer"}, {"online", false}}}}}}};
  const Case cases[] = {
      {"the partner's", {partner_away, {{"t", "partner_left"}}}, "A vaga do seu parceiro expirou."},
      {"this player's",
       {{{"t", "joined"}, {"id", 7}, {"token", "new"}}, {{"t", "left"}}},
       "Sua vaga na sala expirou."},
  };
  start();
  int seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in_room("pilot");
    msg({{"t", "start"}, {"route", 0}, {"seed", seed++}});
    tavro::Race* r = main->race();
    ASSERT_NE(r, nullptr);
    frames(240);  // into the race
    for (const nlohmann::json& m : c.wire) msg(m);
    EXPECT_EQ(main->toast_label()->text(), c.toast);
    ASSERT_EQ(main->race(), r) << "the race stays, to show how far it got";
    EXPECT_TRUE(r->finished());
    EXPECT_EQ(r->notice_text(), tavro::Race::ALONE_TEXT);
    EXPECT_TRUE(r->sim()->over);
    frames(90);
    EXPECT_TRUE(r->results_shown());
    MainProbe::race_done(*main, "menu");
  }
}

// The relay tells a returning player the start of its room's race: a game started again races
// it; one that only reconnected, already in it, goes on with the race it has.
TEST_F(ShellFlow, TheStartOfARaceHeardAgainStartsNothing) {
  start();
  in_room("deliverer");
  msg({{"t", "start"}, {"route", 1}, {"seed", 4242}});
  tavro::Race* r = main->race();
  ASSERT_NE(r, nullptr);
  frames(240);
  in_room("deliverer");
  msg({{"t", "start"}, {"route", 1}, {"seed", 4242}});
  EXPECT_EQ(main->race(), r);
  // Left for its results and the lobby, the race is not raced again either.
  MainProbe::race_done(*main, "lobby");
  msg({{"t", "start"}, {"route", 1}, {"seed", 4242}});
  EXPECT_EQ(main->race(), nullptr);
  // A race of another seed is a new one.
  msg({{"t", "start"}, {"route", 1}, {"seed", 4243}});
  EXPECT_NE(main->race(), nullptr);
}
