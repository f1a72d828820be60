#pragma once
// What the guided first race's coach shows at a moment: the step the player is on, whether the
// race stands still until the player does it, whether the last try went wrong (the step starts
// over), and how this device's player makes the step's gesture (the picture shown is of that:
// a finger on a touch screen, keys and the mouse on a computer, a controller's sticks and
// trigger). The race works it out once a frame and hands it to its interface when it changes.

namespace tavro {

// The steps in the order they come: the road before the rock, steering round the rock, a gift
// into a waiting chimney, a gift refused by a smoking chimney, a gift on a goblin, the run to the
// finish, and the lesson over.
enum class LessonStep { Start, Steer, Deliver, Smoke, Goblin, Finish, Done };
// "start", "steer", "deliver", "smoke", "goblin", "finish", "done": for the driver's trace.
constexpr const char* lesson_step_name(LessonStep s) {
  constexpr const char* NAMES[] = {"start",  "steer",  "deliver", "smoke",
                                   "goblin", "finish", "done"};
  return NAMES[static_cast<int>(s)];
}
// How the player plays the step's role on this device.
enum class Gesture { Touch, Keys, Pad };

// Whether the step is the deliverer's (a throw), else the pilot's.
constexpr bool throws_in(LessonStep s) {
  return s == LessonStep::Deliver || s == LessonStep::Smoke || s == LessonStep::Goblin;
}

struct LessonCue {
  LessonStep step = LessonStep::Start;
  bool waiting = false;
  bool again = false;
  Gesture gesture = Gesture::Keys;
  bool operator==(const LessonCue&) const = default;
};

}  // namespace tavro
