// The guided first race: each step holds the race still until the player's gesture, a try gone
// wrong takes the race back to where the step began, and the lesson ends on the coach's last card
// with nothing recorded or reported.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "race_fixture.h"
#include "rules/route.h"

namespace tavro {
namespace {

// The interface the race coaches through, keeping every cue it was told.
class CueLog : public RaceScreen {
 public:
  using RaceScreen::RaceScreen;
  void show_lesson(const LessonCue& cue) override {
    cues.push_back(cue);
    RaceScreen::show_lesson(cue);
  }
  std::vector<LessonCue> cues;
};

class RaceLesson : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    scene = std::make_unique<eng::Scene>();
    gui = std::make_unique<eng::Gui>(*scene);
    Services svc = testing::with_assets();
    svc.sfx = _sfx;
    svc.settings = settings.get();
    auto ui = std::make_unique<CueLog>(svc, gui.get());
    log = ui.get();
    screen = ui.get();
    auto r = std::make_unique<Race>(RaceSetup::for_lesson(), svc, std::move(ui));
    race = static_cast<Race*>(scene->root().add_child(std::move(r)));
    race->done.connect([this](RaceAction a) { actions.push_back(a); });
    frame(0.0);
    skip_countdown();
  }
  // Frames until `done` holds, at most `most`; whether it did.
  bool until(const std::function<bool()>& done, int most = 60 * 60) {
    for (int i = 0; i < most; ++i) {
      if (done()) return true;
      frame(Race::STEP);
    }
    return done();
  }
  const Lesson& lesson() const { return *race->lesson(); }
  const RaceSim& sim() const { return *race->sim(); }
  bool waits_at(LessonStep s) {
    return until([&] { return lesson().step() == s && lesson().holding(); });
  }
  // A throw that lands on the step's target, as a finger's drag would send it.
  void throw_at_target() {
    const Vec2 to = *lesson().target(sim().route());
    race->throw_drag(Race::drag_for(to - sim().pos));
  }
  void steer_past_the_rock() {
    race->ui().steer({0.0f, -1.0f});
    ASSERT_TRUE(until([&] { return sim().pos.y < sim().route().center(sim().pos.x) - 100; }));
    race->ui().steer({});
    ASSERT_TRUE(until([&] { return lesson().step() != LessonStep::Steer; }));
  }

  CueLog* log = nullptr;
};

TEST_F(RaceLesson, EachStepWaitsForItsGestureAndTheLessonEndsOnItsCard) {
  // Nobody steers: the race stops before the rock and stays stopped.
  ASSERT_TRUE(waits_at(LessonStep::Steer));
  const double t = sim().t;
  frames(300);
  EXPECT_EQ(sim().t, t);
  EXPECT_NEAR(Route::LESSON_ROCK_X - sim().pos.x, Lesson::STEER_AT, 10.0);
  ASSERT_FALSE(log->cues.empty());
  EXPECT_EQ(log->cues.back(), (LessonCue{LessonStep::Steer, true, false, Gesture::Keys}));
  steer_past_the_rock();
  EXPECT_EQ(sim().stats.crashes, 0);

  // Each throw step waits with its target in reach, and takes the gift it asks for.
  struct Throw {
    LessonStep step;
    EventKind outcome;
  };
  for (const Throw th :
       {Throw{LessonStep::Deliver, EventKind::Deliver}, Throw{LessonStep::Smoke, EventKind::Burn},
        Throw{LessonStep::Goblin, EventKind::GoblinKo}}) {
    ASSERT_TRUE(waits_at(th.step)) << static_cast<int>(th.step);
    const Vec2 to = *lesson().target(sim().route());
    EXPECT_LT(to.distance_to(sim().pos), RaceSim::RANGE);
    const double held = sim().t;
    frames(120);
    EXPECT_EQ(sim().t, held);
    EXPECT_TRUE(log->cues.back().waiting);
    throw_at_target();
    ASSERT_TRUE(until([&] { return lesson().step() != th.step; }, 120));
    EXPECT_FALSE(lesson().again());
  }
  EXPECT_EQ(sim().stats.deliveries, 1);
  EXPECT_EQ(sim().stats.burned, 1);
  EXPECT_EQ(sim().stats.goblins, 1);

  // The finish waits for nobody; the end shows the coach's card, not the results, and keeps
  // nothing.
  ASSERT_TRUE(until([&] { return lesson().step() == LessonStep::Done; }));
  EXPECT_TRUE(sim().finished);
  frames(200);
  EXPECT_FALSE(race->results_shown());
  EXPECT_EQ(log->cues.back().step, LessonStep::Done);
  EXPECT_TRUE(settings->best.empty());
  EXPECT_TRUE(actions.empty());
}

TEST_F(RaceLesson, ATryGoneWrongTakesTheRaceBackToWhereTheStepBegan) {
  // A nudge too small to clear the rock: the crash sends the sled back before it.
  ASSERT_TRUE(waits_at(LessonStep::Steer));
  const double t = sim().t;
  const Vec2 at = sim().pos;
  race->ui().steer({0.0f, 0.3f});
  frame(Race::STEP);
  race->ui().steer({});
  ASSERT_TRUE(until([&] { return lesson().again(); }));
  EXPECT_TRUE(lesson().holding());
  EXPECT_EQ(lesson().step(), LessonStep::Steer);
  EXPECT_EQ(sim().t, t);
  EXPECT_EQ(sim().pos, at);
  EXPECT_EQ(sim().stats.crashes, 0);
  EXPECT_TRUE(log->cues.back().again);
  steer_past_the_rock();

  // A gift thrown at the road instead of the chimney: given back, and the step waits again.
  ASSERT_TRUE(waits_at(LessonStep::Deliver));
  const int gifts = sim().gifts;
  race->throw_drag({120.0f, 0.0f});
  ASSERT_TRUE(until([&] { return lesson().again(); }, 120));
  EXPECT_EQ(sim().gifts, gifts);
  EXPECT_EQ(sim().stats.misses, 0);
  EXPECT_TRUE(lesson().holding());
  throw_at_target();
  ASSERT_TRUE(until([&] { return lesson().step() == LessonStep::Smoke; }, 120));
  EXPECT_FALSE(lesson().again());
}

}  // namespace
}  // namespace tavro
