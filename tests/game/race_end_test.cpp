// The race's effects and its two exits: the end (record, jingle, results, done) and the pause.

#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "race_fixture.h"
#include "ui/pause_overlay.h"
#include "ui/results_screen.h"

namespace tavro {
namespace {

using RaceEnd = RaceTest;

// Only score and stars matter to the tests; houses and time are fixed values that no expectation
// here reads.
SimEvent end_event(int score, int stars) {
  SimEvent e{EventKind::End};
  e.result.score = score;
  e.result.stars = stars;
  e.result.houses = 18;
  e.result.time = 180.0;
  return e;
}

TEST_F(RaceEnd, EndRecordsTheBestPlaysTheJingleAndShowsResultsLater) {
  // The seeded best of 1000 lies below the 1500 sent later, so the end counts as a new record and
  // the results screen must say so.
  settings->record(0, 1000, 1);
  start("solo_pilot");
  skip_countdown();
  RaceProbe::fx(*race, end_event(1500, 2));
  EXPECT_TRUE(race->finished());
  EXPECT_EQ(settings->best_for(0).score, 1500);
  EXPECT_EQ(settings->best_for(0).stars, 2);
  EXPECT_EQ(last_sound(), effect(SoundEffect::Win));
  EXPECT_EQ(screen->results(), nullptr);
  frames(60);  // 1.0 s: not yet
  EXPECT_EQ(screen->results(), nullptr);
  // 60 + 13 = 73 frames at 60 per second is about 1.22 s, just past the 1.2 s delay.
  frames(13);
  ASSERT_NE(screen->results(), nullptr);
  EXPECT_TRUE(screen->results()->record_shown());
  EXPECT_FALSE(hud().visible());

  // A second end is ignored: no second record, no second screen.
  RaceProbe::fx(*race, end_event(9000, 3));
  // 90 frames are 1.5 s, longer than the delay, so a second timer started by the repeated end
  // would have fired by now.
  frames(90);
  EXPECT_EQ(settings->best_for(0).score, 1500);

  // The results' buttons come out as the race's done.
  const auto& acts = screen->results()->actions();
  // Button i belongs to action i, so pressing them in order must reproduce the list exactly.
  for (std::size_t i = 0; i < acts.size(); ++i) screen->results()->buttons()[i]->pressed.emit();
  EXPECT_EQ(actions, acts);
  // The comparison above would also hold for an empty or reordered list, so the content is pinned
  // here.
  EXPECT_EQ(acts, (std::vector<RaceAction>{RaceAction::Again, RaceAction::Swap, RaceAction::Next,
                                           RaceAction::Menu, RaceAction::Watch}));
}

TEST_F(RaceEnd, NoStarIsALossAndNoRecordBelowTheBest) {
  settings->record(0, 5000, 3);
  start("local");
  RaceProbe::fx(*race, end_event(100, 0));
  EXPECT_EQ(last_sound(), effect(SoundEffect::Lose));
  frames(80);
  ASSERT_NE(screen->results(), nullptr);
  EXPECT_FALSE(screen->results()->record_shown());
  EXPECT_EQ(settings->best_for(0).score, 5000);
}

TEST_F(RaceEnd, EffectsPickTheirSoundsAndMessages) {
  start("local");
  SimEvent d{EventKind::Deliver};
  struct Case {
    int combo;
    double pitch;
  };
  // The expected pitches fit 1 + 0.04 × combo up to a ceiling: 1 gives 1.04, 3 gives 1.12, and 9
  // would give 1.36 but stays at 1.24.
  for (Case c : {Case{1, 1.04}, Case{3, 1.12}, Case{9, 1.24}}) {
    d.combo = c.combo;
    int before = plays();
    RaceProbe::fx(*race, d);
    // The play position wraps around the pool, so the size is added before the modulo to keep the
    // difference from going negative. Going from POOL_SIZE - 1 to 1 counts as 2 plays.
    int n = (plays() - before + Sfx::POOL_SIZE) % Sfx::POOL_SIZE;
    EXPECT_EQ(n, c.combo >= 3 ? 2 : 1) << c.combo;
    // The chime is the first of the two when the combo sound follows it.
    int v = (plays() - n + Sfx::POOL_SIZE) % Sfx::POOL_SIZE;
    EXPECT_EQ(_mixer->sound(_sfx->pool_voice(v)), effect(SoundEffect::Deliver));
    // The tolerance is relative, 4.5% either way, so about 0.056 at pitch 1.24.
    EXPECT_NEAR(_mixer->pitch(_sfx->pool_voice(v)), c.pitch, c.pitch * 0.045) << c.combo;
  }
  SimEvent crash{EventKind::Crash};
  crash.kind = ObstacleKind::Penguin;
  RaceProbe::fx(*race, crash);
  EXPECT_EQ(last_sound(), effect(SoundEffect::Quack));
  crash.kind = ObstacleKind::Rock;
  RaceProbe::fx(*race, crash);
  EXPECT_EQ(last_sound(), effect(SoundEffect::Crash));

  SimEvent fin{EventKind::Finish};
  fin.bonus = 1230;
  RaceProbe::fx(*race, fin);
  EXPECT_EQ(hud().center_text(), "CHEGOU!");
  EXPECT_EQ(hud().sub_text(), "Bônus de tempo: +1.230");
  EXPECT_EQ(last_sound(), effect(SoundEffect::Bell));
  RaceProbe::fx(*race, SimEvent{EventKind::Timeup});
  EXPECT_EQ(hud().center_text(), "TEMPO!");
  // The finish bonus set just before must be cleared, or it would linger under the new message.
  EXPECT_EQ(hud().sub_text(), "");
}

TEST_F(RaceEnd, EventLogPrintsNotableEventsOnly) {
  start("local", 0, 5, true);
  ::testing::internal::CaptureStdout();
  SimEvent d{EventKind::Deliver};
  d.pts = 100;
  RaceProbe::fx(*race, d);
  RaceProbe::fx(*race, SimEvent{EventKind::Jump});
  std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the very start, which makes this a prefix check.
  EXPECT_EQ(out.rfind("[ev local] t=0.00 {", 0), 0u) << out;
  EXPECT_NE(out.find("\"deliver\""), std::string::npos);
  // A single newline for two events shows that the jump printed nothing.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST_F(RaceEnd, PauseOpensOnceAndItsButtonsLeadOn) {
  start("local");
  skip_countdown();
  race->open_pause();
  PauseOverlay* first = screen->pause_overlay();
  ASSERT_NE(first, nullptr);
  race->open_pause();
  EXPECT_EQ(screen->pause_overlay(), first);
  EXPECT_FALSE(hud().visible());
  EXPECT_EQ(first->title(), "PAUSA");
  EXPECT_EQ(first->actions(),
            (std::vector<RaceAction>{RaceAction::Continue, RaceAction::Again, RaceAction::Menu}));

  first->buttons()[0]->pressed.emit();  // CONTINUAR
  EXPECT_FALSE(race->paused());
  EXPECT_EQ(screen->pause_overlay(), nullptr);
  EXPECT_TRUE(hud().visible());
  // Continue is handled within the race and never reaches the listener, unlike the other two
  // buttons.
  EXPECT_TRUE(actions.empty());

  race->open_pause();
  // Restart only reports its action; the overlay stays up, which is why the next line can still
  // press a button on it.
  screen->pause_overlay()->buttons()[1]->pressed.emit();  // RECOMEÇAR
  screen->pause_overlay()->buttons()[2]->pressed.emit();  // SAIR DA CORRIDA
  EXPECT_EQ(actions, (std::vector<RaceAction>{RaceAction::Again, RaceAction::Menu}));
}

TEST_F(RaceEnd, NoPauseOnceFinishedAndTheOnlineOverlayHasNoRestart) {
  start("local");
  RaceProbe::fx(*race, end_event(10, 0));
  // No frame has run since the end, so the results screen is not up yet and the finished state
  // alone must refuse the pause.
  race->open_pause();
  EXPECT_EQ(screen->pause_overlay(), nullptr);
  EXPECT_FALSE(race->paused());

  // Rebuilds the fixture for a second race within one test. The calls stay balanced, because gtest
  // runs its own TearDown after the body.
  TearDown();
  SetUp();
  start("guest");
  race->open_pause();
  ASSERT_NE(screen->pause_overlay(), nullptr);
  EXPECT_EQ(screen->pause_overlay()->title(), "MENU");
  EXPECT_TRUE(screen->pause_overlay()->has_note());
  EXPECT_EQ(screen->pause_overlay()->actions(),
            (std::vector<RaceAction>{RaceAction::Continue, RaceAction::Menu}));
}

TEST_F(RaceEnd, PauseButtonOnTheHudOpensTheOverlay) {
  start("local");
  skip_countdown();
  eng::Rect r = hud().pause_rect();
  // With an empty rectangle the press below would prove nothing, so the test stops here.
  ASSERT_FALSE(r.empty());
  EXPECT_TRUE(hud().touch_press(0, r.center()));
  EXPECT_NE(screen->pause_overlay(), nullptr);
  // The pause button consumes the touch; it must not also start the joystick.
  EXPECT_EQ(hud().joy_index(), -1);
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

TEST_F(RaceEnd, LeavingTheSceneGivesTheMenusTheirBackgroundBack) {
  start("local", 2);
  // Checked first, since the final expectation would pass trivially if the race had never changed
  // the colour.
  EXPECT_NE(scene->clear_color(), (eng::Color{0.93f, 0.96f, 1.0f, 1.0f}));
  race->queue_free();
  // queue_free is deferred, so a frame of zero length carries out the removal without advancing
  // time.
  frame(0.0);
  EXPECT_EQ(scene->clear_color(), (eng::Color{0.93f, 0.96f, 1.0f, 1.0f}));
}

TEST_F(RaceEnd, ResultsDelayDoesNothingOnceTheRaceIsGone) {
  start("local");
  RaceProbe::fx(*race, end_event(10, 1));
  race->queue_free();
  frame(0.0);
  // The object is gone after that frame, so the fixture's pointer would dangle.
  race = nullptr;
  frames(120);  // the 1.2 s timer would fire here
  // A results screen opened by a late timer would show up as a child of the root.
  EXPECT_EQ(scene->root().children().size(), 0u);
}

}  // namespace
}  // namespace tavro
