// Game controllers through SDL's virtual joystick, headless: pads plugged in and pulled out while
// the program runs keep their slots in order, their sticks, triggers and buttons read as the
// standard layout, the left stick's pushes come once per push, and rumble reaches the pad.
#include "engine/pads.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/input.h"
#include "support/virtual_pad.h"

namespace {

using testpad::VirtualPad;
using K = eng::PadEvent::Kind;

class PadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(eng::Pads::start_subsystem(&err)) << err;
    input.pads().event.connect(tracker, [this](const eng::PadEvent& e) { seen.push_back(e); });
  }
  void TearDown() override {
    input.pads().close_all();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // What SDL has for the input now, as the app's frame hands it over.
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) input.handle(e);
  }
  std::vector<K> kinds() const {
    std::vector<K> k;
    for (const auto& e : seen) k.push_back(e.kind);
    return k;
  }

  eng::Input input;
  eng::Tracker tracker;
  std::vector<eng::PadEvent> seen;
};

TEST_F(PadsTest, PadsPluggedAndPulledWhileRunningKeepTheirOrder) {
  auto first = std::make_unique<VirtualPad>("first");
  ASSERT_TRUE(first->ok()) << first->error;
  pump();
  ASSERT_EQ(input.pads().count(), 1);
  EXPECT_EQ(input.pads().name(0), "first");
  auto second = std::make_unique<VirtualPad>("second");
  ASSERT_TRUE(second->ok()) << second->error;
  pump();
  ASSERT_EQ(input.pads().count(), 2);
  EXPECT_EQ(input.pads().name(1), "second");
  EXPECT_EQ(kinds(), (std::vector<K>{K::Added, K::Added}));
  EXPECT_EQ(seen[1].slot, 1);

  // The first one goes: the second moves up to slot 0, and a new one comes in behind it.
  first->unplug();
  pump();
  ASSERT_EQ(input.pads().count(), 1);
  EXPECT_EQ(input.pads().name(0), "second");
  EXPECT_EQ(seen.back().kind, K::Removed);
  EXPECT_EQ(seen.back().slot, 0);
  VirtualPad third("third");
  pump();
  ASSERT_EQ(input.pads().count(), 2);
  EXPECT_EQ(input.pads().name(1), "third");
  second->unplug();
  third.unplug();
  pump();
  EXPECT_EQ(input.pads().count(), 0);
  EXPECT_FALSE(input.pads().state(0).connected) << "an empty slot reads as nothing held";
}

TEST_F(PadsTest, SticksTriggersAndButtonsReadAsTheStandardLayout) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << pad.error;
  pump();
  ASSERT_EQ(input.pads().count(), 1);
  pad.stick(true, -1.0f, 0.5f);
  pad.stick(false, 0.25f, -1.0f);
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pump();
  const eng::PadState s = input.pads().state(0);
  EXPECT_TRUE(s.connected);
  EXPECT_NEAR(s.left.x, -1.0f, 0.01f);
  EXPECT_NEAR(s.left.y, 0.5f, 0.01f);
  EXPECT_NEAR(s.right.x, 0.25f, 0.01f);
  EXPECT_NEAR(s.right.y, -1.0f, 0.01f);
  EXPECT_NEAR(s.right_trigger, 1.0f, 0.01f);
  EXPECT_NEAR(s.left_trigger, 0.0f, 0.01f) << "a trigger at rest reads 0";
  EXPECT_TRUE(s.button(SDL_CONTROLLER_BUTTON_A));
  EXPECT_FALSE(s.button(SDL_CONTROLLER_BUTTON_B));
  EXPECT_EQ(s.dpad(), (eng::Vec2{-1, 0}));
  bool a_down = false;
  for (const auto& e : seen)
    if (e.kind == K::ButtonDown && e.button == SDL_CONTROLLER_BUTTON_A) a_down = true;
  EXPECT_TRUE(a_down);
}

TEST_F(PadsTest, TheLeftStickPushesOnceAPushWithHysteresis) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << pad.error;
  pump();
  auto pushes = [&] {
    std::vector<eng::PadDir> d;
    for (const auto& e : seen)
      if (e.kind == K::Push) d.push_back(e.dir);
    return d;
  };
  using D = eng::PadDir;
  struct Step {
    float x, y;
  };
  // Down past the threshold, wobbling between release and push, back to rest, down again, then
  // a swing straight to the right.
  for (Step s : {Step{0, 0.8f}, Step{0, 0.5f}, Step{0, 0.9f}, Step{0, 0.1f}, Step{0, 0.7f},
                 Step{0.9f, 0.1f}}) {
    pad.stick(true, s.x, s.y);
    pump();
  }
  EXPECT_EQ(pushes(), (std::vector<D>{D::Down, D::Down, D::Right}));
}

TEST_F(PadsTest, RumbleReachesThePadThatHasMotors) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << pad.error;
  pump();
  ASSERT_TRUE(input.pads().has_rumble(0));
  EXPECT_TRUE(input.pads().rumble(0, 1.0f, 0.5f, 80));
  EXPECT_EQ(pad.rumbles, 1);
  EXPECT_EQ(pad.last_low, 65535);
  EXPECT_NEAR(pad.last_high, 32768, 1);
  EXPECT_FALSE(input.pads().rumble(1, 1.0f, 1.0f, 80)) << "no pad in that slot";
  EXPECT_FALSE(input.pads().rumble(0, 1.0f, 1.0f, 0));
}

}  // namespace
