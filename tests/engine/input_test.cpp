// Input from synthetic SDL events: the mouse as touch 0, the dropped copies, fingers, keys, back.
#include "engine/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Feeds hand-made SDL events to eng::Input and checks what its signals report. Log listens to the
// three touch signals and writes each event as a line such as "down 0 200,100", so that order,
// index and position are compared at once. The builders below start from a zeroed event and fill
// in the fields the tests need. A Log must stay where it is once it listens, since its callbacks
// hold its address.
struct Log {
  std::vector<std::string> lines;
  eng::Tracker tracker;
  void listen(eng::Input& in) {
    in.touch_pressed.connect(tracker, [this](const eng::TouchEvent& e) { add("down", e); });
    in.touch_dragged.connect(tracker, [this](const eng::TouchEvent& e) { add("drag", e); });
    in.touch_released.connect(tracker, [this](const eng::TouchEvent& e) { add("up", e); });
  }
  void add(const char* what, const eng::TouchEvent& e) {
    // The casts cut off fractions, so the tests choose positions that land on whole canvas units.
    lines.push_back(std::string(what) + " " + std::to_string(e.index) + " " +
                    std::to_string(int(e.pos.x)) + "," + std::to_string(int(e.pos.y)));
  }
};

// The device id tells a real mouse, 0 here, from the copies SDL makes of finger events, which
// carry SDL_TOUCH_MOUSEID.
SDL_Event mouse_button(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = which;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event mouse_motion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// Finger positions are fractions of the window, not pixels: 0.5 across 1280 is 640. The default
// device is just some id other than SDL_MOUSE_TOUCHID, which marks copies of mouse events.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID dev = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = dev;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
}  // namespace

TEST(Input, LeftMouseButtonIsTouchZeroInCanvasUnits) {
  eng::Input in;
  // Positions are scaled by canvas over window, here 2, so a press at 100,50 is reported at
  // 200,100.
  in.set_mapping({640, 360}, {1280, 720});  // a window at half the canvas size
  Log log;
  log.listen(in);
  in.handle(mouse_motion(10, 10));  // hovering is no drag
  in.handle(mouse_button(true, 100, 50));
  in.handle(mouse_motion(110, 60));
  in.handle(mouse_button(false, 110, 60));
  in.handle(mouse_button(true, 5, 5, 0, SDL_BUTTON_RIGHT));  // not a touch
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"down 0 200,100", "drag 0 220,120", "up 0 220,120"}));
}

TEST(Input, CopiesMadeFromTheOtherKindOfEventAreDropped) {
  eng::Input in;
  in.set_mapping({1280, 720}, {1280, 720});
  Log log;
  log.listen(in);
  // A real finger, with SDL's mouse copy of it: one touch only.
  in.handle(finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
  // The copy lies at the same spot as the finger, so if it got through it would show as extra
  // lines in the log.
  in.handle(mouse_button(true, 640, 360, SDL_TOUCH_MOUSEID));
  in.handle(finger(SDL_FINGERUP, 3, 0.5f, 0.5f));
  in.handle(mouse_button(false, 640, 360, SDL_TOUCH_MOUSEID));
  // A mouse click, with SDL's touch copy of it.
  in.handle(mouse_button(true, 10, 20));
  // The pixel position is divided by the window size so that the copy would map back to the
  // click's own 10,20.
  in.handle(finger(SDL_FINGERDOWN, 0, 10 / 1280.0f, 20 / 720.0f, SDL_MOUSE_TOUCHID));
  in.handle(mouse_button(false, 10, 20));
  in.handle(finger(SDL_FINGERUP, 0, 10 / 1280.0f, 20 / 720.0f, SDL_MOUSE_TOUCHID));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"down 0 640,360", "up 0 640,360", "down 0 10,20",
                                                 "up 0 10,20"}));
}

TEST(Input, FingersTakeTheLowestFreeIndex) {
  eng::Input in;
  in.set_mapping({1000, 500}, {1000, 500});
  Log log;
  log.listen(in);
  in.handle(finger(SDL_FINGERDOWN, 101, 0.1f, 0.1f));
  in.handle(finger(SDL_FINGERDOWN, 202, 0.9f, 0.9f));
  in.handle(finger(SDL_FINGERUP, 101, 0.1f, 0.1f));
  in.handle(finger(SDL_FINGERDOWN, 303, 0.5f, 0.5f));
  in.handle(finger(SDL_FINGERMOTION, 202, 0.8f, 0.8f));
  // An index names a free place, not a finger: once 101 lifts, 303 takes over index 0, while 202
  // keeps index 1 until it lifts itself.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"down 0 100,50", "down 1 900,450", "up 0 100,50",
                                                 "down 0 500,250", "drag 1 800,400"}));
  EXPECT_TRUE(in.touch_down(0));
  EXPECT_TRUE(in.touch_down(1));
  EXPECT_FALSE(in.touch_down(2));
  // An unknown finger lifting is ignored.
  in.handle(finger(SDL_FINGERUP, 999, 0.5f, 0.5f));
  // The log still holds the five lines from above, so the stray release reported nothing.
  EXPECT_EQ(log.lines.size(), 5u);
}

TEST(Input, KeysByPositionAndTheBackRequest) {
  eng::Input in;
  int backs = 0;
  in.back_requested.connect([&] { ++backs; });
  auto key = [&](bool down, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.repeat = repeat;
    in.handle(e);
  };
  key(true, SDL_SCANCODE_W);
  EXPECT_TRUE(in.key_down(SDL_SCANCODE_W));
  EXPECT_FALSE(in.key_down(SDL_SCANCODE_A));
  key(false, SDL_SCANCODE_W);
  EXPECT_FALSE(in.key_down(SDL_SCANCODE_W));
  key(true, SDL_SCANCODE_ESCAPE);
  key(true, SDL_SCANCODE_ESCAPE, true);  // held: one request only
  key(true, SDL_SCANCODE_AC_BACK);
  // Escape counts once, its repeat not at all, and the back key once.
  EXPECT_EQ(backs, 2);
  // A code outside SDL's range has to read as not held instead of reaching outside the key table.
  EXPECT_FALSE(in.key_down(SDL_Scancode(-5)));
}

TEST(Input, PointerEventsCarryAHandledFlagForWidgets) {
  eng::Input in;
  std::vector<bool> seen;
  in.pointer.connect([&](const eng::PointerEvent& e) {
    seen.push_back(e.handled);
    // The event arrives as const, yet the flag can be written, and both listeners get the same
    // event. They run in the order they were connected, so the second one sees true.
    e.handled = true;  // the top widget takes it
  });
  in.pointer.connect([&](const eng::PointerEvent& e) { seen.push_back(e.handled); });
  in.handle(mouse_button(true, 1, 1));
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(Input, FocusIsLostAndRegainedByWindowAndAppEvents) {
  struct Case {
    Uint32 type;
    Uint8 window_event;
    int heard;  // -1: nothing, 0: lost, 1: regained
  };
  const Case cases[] = {
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, 0},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, 0},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, 1},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, 1},
      {SDL_APP_WILLENTERBACKGROUND, 0, 0},
      {SDL_APP_DIDENTERFOREGROUND, 0, 1},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, -1},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_ENTER, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << int(c.window_event));
    // Each row gets a new Input, so no row depends on the one before. The regained rows therefore
    // also show that a gain is reported with no loss ahead of it.
    eng::Input in;
    eng::Tracker t;
    std::vector<bool> heard;
    in.focus_changed.connect(t, [&](bool f) { heard.push_back(f); });
    SDL_Event e{};
    e.type = c.type;
    // SDL_Event is a union, but this byte lies beyond the type, so writing 0 here leaves the app
    // events' type intact.
    e.window.event = c.window_event;
    in.handle(e);
    if (c.heard < 0) {
      EXPECT_TRUE(heard.empty());
    } else {
      // The whole list is compared, so a change reported twice fails as well.
      EXPECT_EQ(heard, std::vector<bool>{c.heard == 1});
    }
  }
}
