#pragma once
// The coach of the guided first race, on the lesson's own route (`Route::lesson`). It takes the
// player through its steps in order: steer round the rock, throw a gift into the waiting chimney,
// see the smoking chimney burn one, knock out the goblin, reach the finish. Each step waits for the
// player: when the sled comes to the step's place the race holds still (the simulation is not
// stepped) until the player makes the step's gesture (a steer up or down, a throw), then runs on.
// A try that goes wrong (the sled hits the rock, the gift lands anywhere but on the step's target)
// takes the race back to where the step began, a copy of the simulation kept then, and the step
// waits again.
//
// The race asks it before every step whether the simulation may step, tells it every event it
// drains, and lets it take the race back after the drain; it reads nothing but the simulation.

#include <optional>

#include "game/lesson_cue.h"
#include "rules/race_sim.h"
#include "rules/sim_event.h"
#include "rules/vec2.h"

namespace tavro {

class Lesson {
 public:
  // Where a step begins to wait: the rock this far ahead of the sled, a throw's target this far.
  static constexpr double STEER_AT = 560.0;
  static constexpr double THROW_AT = 110.0;
  // A steer counts from this far off centre (of the pilot's -1 .. 1).
  static constexpr double STEER_MIN = 0.25;

  LessonStep step() const { return _step; }
  // The race stands still: the step waits for its gesture.
  bool holding() const { return _holding; }
  // The last try went wrong and the step began again.
  bool again() const { return _again; }

  // Before each step of the simulation, its pilot input set: whether the race may step now. At a
  // step's place it keeps the simulation as the step's beginning and holds until the gesture.
  bool may_step(const RaceSim& sim);
  // Every event the race drains, in order.
  void on_event(const SimEvent& e);
  // After a step's events: the sled past the rock ends the steering step; a try that went wrong
  // takes `sim` back to the step's beginning, where the step waits again (true when it did).
  bool after_step(RaceSim& sim);
  // The world point the step wants a gift on (the chimney, the goblin); none for the sled's
  // steps or once the step is done.
  std::optional<Vec2> target(const Route& route) const;

 private:
  void _next();
  void _fail();
  // Whether the sled has come to where the step waits.
  bool _at_place(const RaceSim& sim) const;

  LessonStep _step = LessonStep::Start;
  bool _holding = false;
  bool _again = false;
  bool _failed = false;
  // The step waited already and its gesture came: it runs until its outcome.
  bool _released = false;
  int _throws_then = 0;  // throws made when the step began to wait
  std::optional<RaceSim> _begin;
};

}  // namespace tavro
