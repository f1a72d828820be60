// The HUD's controls and read-outs: halves of the screen, the floating joystick, the aim drag
// and its release, the pause button, presses taken by widgets above, the timer, the score's tick
// and the formatter.

#include "ui/hud.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/mixer.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "rules/route.h"
#include "services/sfx.h"
#include "support/test_assets.h"

namespace tavro {
namespace {

// Drives a real Hud by direct touch calls or through the gui, and collects its signals in throws
// and pauses. scene comes first because gui is built on it; layer and hud point at what the latest
// make() added to the scene.
struct HudFixture : ::testing::Test {
  eng::Scene scene;
  eng::Gui gui{scene};
  eng::Layer* layer = nullptr;
  Hud* hud = nullptr;
  std::vector<eng::Vec2> throws;
  int pauses = 0;

  // Each call adds a new layer and Hud and moves the two pointers to them, so a test that calls it
  // again frees the old layer first. The roles are set before the first frame runs.
  void make(bool pilot, bool deliver) {
    layer = scene.root().add<eng::Layer>(5);
    hud = layer->add<Hud>(testing::with_assets());
    hud->pilot_enabled = pilot;
    hud->deliver_enabled = deliver;
    hud->throw_released.connect([this](eng::Vec2 v) { throws.push_back(v); });
    hud->pause_pressed.connect([this] { ++pauses; });
    frame();
  }
  // A dt of 0 lets the HUD take in a changed score while its animations stand still.
  void frame(double dt = 1.0 / 60.0) {
    scene.update(dt);
    scene.end_frame();
  }
};

TEST(HudFormat, GroupsDigitsWithDots) {
  struct Case {
    long long n;
    const char* text;
  };
  for (Case c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1.000"}, Case{1234567, "1.234.567"},
                 Case{-4500, "-4.500"}, Case{100000, "100.000"}})
    EXPECT_EQ(Hud::fmt_int(c.n), c.text) << c.n;
}

TEST_F(HudFixture, JoystickFloatsClampsAndHasADeadZone) {
  make(true, true);
  ASSERT_EQ(hud->size(), (eng::Vec2{1280, 720}));
  ASSERT_TRUE(hud->touch_press(0, {200, 500}));
  hud->touch_drag(0, {400, 500});
  // The finger is 200 units from the press but the stick reaches only 92, so the centre trails it:
  // 400 - 92 = 308.
  EXPECT_EQ(hud->joy_center(), (eng::Vec2{308, 500}));
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{1, 0}));
  hud->touch_release(0);
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{0, 0}));

  hud->touch_press(0, {200, 500});
  hud->touch_drag(0, {210, 500});
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{0, 0}));
  hud->touch_drag(0, {246, 500});
  // 46 of 92 units is half the reach; 0.432 fits a dead zone of 0.12 with the rest stretched to
  // 0..1: (0.5 - 0.12) / 0.88. The 10 units dragged before are 0.109 of the reach, inside that
  // zone.
  EXPECT_NEAR(hud->pilot_vec.x, 0.432f, 0.001f);
  EXPECT_EQ(hud->pilot_vec.y, 0.0f);
}

TEST_F(HudFixture, AimReleasedLongEnoughThrowsOnceAndShortDragsCancel) {
  make(true, true);
  ASSERT_TRUE(hud->touch_press(1, {900, 400}));
  hud->touch_drag(1, {930, 400});
  EXPECT_TRUE(hud->aim_active);
  hud->touch_drag(1, {920, 400});  // back within 26 units of the start
  EXPECT_FALSE(hud->aim_active);
  hud->touch_release(1);
  EXPECT_TRUE(throws.empty());

  hud->touch_press(1, {900, 400});
  hud->touch_drag(1, {930, 400});
  hud->touch_release(1);
  ASSERT_EQ(throws.size(), 1u);
  // The throw carries the drag in screen units, 930 - 900 = 30, not scaled to 1 as pilot_vec is.
  EXPECT_EQ(throws[0], (eng::Vec2{30, 0}));
  EXPECT_FALSE(hud->aim_active);
  EXPECT_EQ(hud->aim_vec, (eng::Vec2{0, 0}));
}

TEST_F(HudFixture, HalvesBelongToTheRolesPlayedHere) {
  struct Case {
    bool pilot, deliver;
    eng::Vec2 at;
    bool joy, aim;
  };
  // The screen is 1280 wide, and x = 640 already belongs to the aim. With one role only, that role
  // has both halves: 100 aims and 1200 steers.
  for (Case c :
       {Case{true, true, {100, 400}, true, false}, Case{true, true, {640, 400}, false, true},
        Case{false, true, {100, 400}, false, true}, Case{true, false, {1200, 400}, true, false}}) {
    make(c.pilot, c.deliver);
    hud->touch_press(3, c.at);
    EXPECT_EQ(hud->joy_index() == 3, c.joy) << c.at.x << " " << c.pilot << c.deliver;
    EXPECT_EQ(hud->aim_index() == 3, c.aim) << c.at.x << " " << c.pilot << c.deliver;
    // The removal is queued, so a frame runs before the next make().
    layer->queue_free();
    frame();
  }
}

TEST_F(HudFixture, TwoFingersSteerAndAimAndAThirdDoesNothing) {
  make(true, true);
  EXPECT_TRUE(hud->touch_press(0, {200, 400}));
  EXPECT_TRUE(hud->touch_press(1, {900, 400}));
  // (300, 300) is on the pilot's half, where finger 0 already holds the joystick: the press is
  // refused and the drag after it has no effect.
  EXPECT_FALSE(hud->touch_press(2, {300, 300}));
  hud->touch_drag(2, {500, 300});
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{0, 0}));
  hud->touch_drag(0, {200, 300});
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{0, -1}));
}

TEST_F(HudFixture, PauseButtonAndItsMarginOnlyPause) {
  make(true, true);
  eng::Rect r = hud->pause_rect();
  // 16 units outside the square still pauses; 18 steers.
  EXPECT_TRUE(hud->touch_press(0, {r.x + r.w + 15, r.y + 10}));
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(hud->joy_index(), -1);
  // The same height, three units further out: the press now takes the joystick, so the pause count
  // stays at 1.
  hud->touch_press(1, {r.x + r.w + 18, r.y + 10});
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(hud->joy_index(), 1);
}

TEST_F(HudFixture, APressAWidgetTookNeverSteers) {
  make(true, true);
  hud->listen(gui);
  // A button on a layer above the HUD, over the pilot's half, made after the HUD listens.
  auto* top = scene.root().add<eng::Layer>(10);
  auto* b = top->add<eng::Button>("OK");
  b->set_rect({100, 300, 200, 100});
  frame();
  eng::PointerEvent e;
  e.kind = eng::PointerEvent::Kind::Down;
  e.pos = {150, 350};
  e.touch = 0;
  // Everything goes to the gui, as the app sends it; the HUD hears what its widgets leave.
  EXPECT_TRUE(gui.pointer(e));
  EXPECT_EQ(hud->joy_index(), -1);
  e.kind = eng::PointerEvent::Kind::Up;
  gui.pointer(e);
  // The same press beside the button takes the joystick, and its drag steers.
  eng::PointerEvent f = e;
  f.kind = eng::PointerEvent::Kind::Down;
  f.pos = {400, 350};
  // false means that no widget took the press, not that nobody did: the HUD holds it by now.
  EXPECT_FALSE(gui.pointer(f));
  EXPECT_EQ(hud->joy_index(), 0);
  f.kind = eng::PointerEvent::Kind::Motion;
  f.pressed = true;
  f.pos = {600, 350};
  gui.pointer(f);
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{1, 0}));
}

TEST_F(HudFixture, HiddenHudAndForgottenTouchesIgnoreInput) {
  make(true, true);
  hud->touch_press(0, {200, 400});
  hud->reset_touches();
  hud->touch_drag(0, {400, 400});
  EXPECT_EQ(hud->pilot_vec, (eng::Vec2{0, 0}));
  hud->set_visible(false);
  EXPECT_FALSE(hud->touch_press(1, {900, 400}));
  EXPECT_EQ(hud->aim_index(), -1);
}

TEST_F(HudFixture, TimerReadsWholeSecondsUpAndTurnsRed) {
  RaceSim sim(Route::create(0, 1));
  make(true, true);
  hud->sim = &sim;
  struct Case {
    double left;
    const char* text;
    bool red;
  };
  for (Case c : {Case{180, "3:00", false}, Case{179.2, "3:00", false}, Case{179.0, "2:59", false},
                 Case{9.5, "0:10", true}, Case{0, "0:00", true}}) {
    // t is the time elapsed, so the time left is counted back from the limit. 179.2 rounds up to
    // 180 and reads 3:00; 9.5 reads 0:10 and is already red.
    sim.t = RaceSim::TIME_LIMIT - c.left;
    frame();
    EXPECT_EQ(hud->timer_label().text(), c.text) << c.left;
    EXPECT_EQ(hud->timer_label().settings().color == eng::Color::hex("ff6b6b"), c.red) << c.left;
  }
}

TEST_F(HudFixture, TicksOncePerSecondInTheLastTen) {
  eng::Mixer mixer;
  Sfx sfx(mixer, 3);
  RaceSim sim(Route::create(0, 1));
  make(true, true);
  hud->sim = &sim;
  hud->sfx = &sfx;
  sim.t = RaceSim::TIME_LIMIT - 12.0;
  int ticks = 0;
  // Starts 12 s before the end and runs 780 frames, 13 s: t is held at the limit for about the
  // last second, in which no further tick may come.
  for (int i = 0; i < 60 * 13; ++i) {
    // A played sound moves the pool on to its next voice, so a change across one frame counts as a
    // tick.
    int before = sfx.next_voice();
    frame();
    if (sfx.next_voice() != before) ++ticks;
    sim.t = std::min(RaceSim::TIME_LIMIT, sim.t + 1.0 / 60.0);
  }
  EXPECT_EQ(ticks, 10);
}

TEST_F(HudFixture, TheScoreTicksWhenItGrowsAndOnlyThen) {
  RaceSim sim(Route::create(0, 1));
  make(true, true);
  hud->sim = &sim;
  // Takes in the starting score, so that the change to 150 is the first growth the HUD sees.
  frame();
  EXPECT_EQ(hud->score_tick(), 1.0f) << "no tick for the score a race starts with";
  sim.score = 150;
  frame(0.0);
  EXPECT_FLOAT_EQ(hud->score_tick(), Hud::TICK_SCALE);
  EXPECT_EQ(hud->score_label().settings().color, UiKit::YELLOW);
  // 30 frames are half a second, enough for the tick to settle.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(hud->score_tick(), 1.0f) << "settled within " << Hud::TICK_SECS << " s";
  EXPECT_EQ(hud->score_label().settings().color, UiKit::WHITE);
  // A score that stays or falls (a race taken back) does not tick.
  sim.score = 100;
  frame(0.0);
  EXPECT_EQ(hud->score_tick(), 1.0f);
  EXPECT_EQ(hud->score_label().text(), "100");
}

}  // namespace
}  // namespace tavro
