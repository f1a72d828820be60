#include "game/lesson.h"

#include <cmath>

#include "rules/route.h"

namespace tavro {

namespace {

// Where each step's item stands on the lesson's route.
double place_x(LessonStep s) {
  switch (s) {
    case LessonStep::Steer:
      return Route::LESSON_ROCK_X;
    case LessonStep::Deliver:
      return Route::LESSON_HOUSE_X;
    case LessonStep::Smoke:
      return Route::LESSON_SMOKE_X;
    case LessonStep::Goblin:
      return Route::LESSON_GOBLIN_X;
    case LessonStep::Start:
    case LessonStep::Finish:
    case LessonStep::Done:
      break;
  }
  return 0.0;
}

// Whether a gift's landing settles the step (the event is one of a flight's outcomes).
bool lands(const SimEvent& e) {
  switch (e.k) {
    case EventKind::Deliver:
    case EventKind::Burn:
    case EventKind::GoblinKo:
    case EventKind::Hat:
    case EventKind::Miss:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Lesson::_at_place(const RaceSim& sim) const {
  const double ahead = place_x(_step) - sim.pos.x;
  return ahead <= (throws_in(_step) ? THROW_AT : STEER_AT);
}

bool Lesson::may_step(const RaceSim& sim) {
  if (_step == LessonStep::Start) _next();
  const bool waits = _step == LessonStep::Steer || throws_in(_step);
  if (!waits || _released) return true;
  if (!_holding && !_at_place(sim)) return true;
  if (!_holding) {
    _holding = true;
    _begin = sim;
    _throws_then = sim.stats.throws;
  }
  const bool gesture = _step == LessonStep::Steer ? std::fabs(sim.pilot_in.y) >= STEER_MIN
                                                  : sim.stats.throws > _throws_then;
  if (!gesture) return false;
  _holding = false;
  _released = true;
  return true;
}

void Lesson::on_event(const SimEvent& e) {
  switch (_step) {
    case LessonStep::Steer:
      if (e.k == EventKind::Crash) _fail();
      break;
    case LessonStep::Deliver:
      if (e.k == EventKind::Deliver && e.h == 0)
        _next();
      else if (_released && lands(e))
        _fail();
      break;
    case LessonStep::Smoke:
      if (e.k == EventKind::Burn && e.h == 1)
        _next();
      else if (_released && lands(e))
        _fail();
      break;
    case LessonStep::Goblin:
      if (e.k == EventKind::GoblinKo)
        _next();
      else if (_released && lands(e))
        _fail();
      break;
    case LessonStep::Finish:
      if (e.k == EventKind::End) _next();
      break;
    case LessonStep::Start:
    case LessonStep::Done:
      break;
  }
  if (e.k == EventKind::End) _step = LessonStep::Done;
}

bool Lesson::after_step(RaceSim& sim) {
  // The rock is behind the sled, clear of it: the steering step is done.
  if (_step == LessonStep::Steer && !_failed && _released &&
      sim.pos.x > Route::LESSON_ROCK_X + RaceSim::SLED_R + 60.0)
    _next();
  if (!_failed || !_begin) return false;
  sim = *_begin;
  _failed = false;
  _released = false;
  _holding = true;
  _again = true;
  return true;
}

std::optional<Vec2> Lesson::target(const Route& route) const {
  switch (_step) {
    case LessonStep::Deliver:
    case LessonStep::Smoke: {
      const std::size_t i = _step == LessonStep::Deliver ? 0 : 1;
      if (i < route.houses.size()) return route.houses[i].chim;
      break;
    }
    case LessonStep::Goblin:
      // Where a gift knocks it out: its middle, above its feet.
      if (!route.goblins.empty()) return route.goblins[0].pos + Vec2{0.0, -30.0};
      break;
    default:
      break;
  }
  return std::nullopt;
}

void Lesson::_next() {
  _step = static_cast<LessonStep>(static_cast<int>(_step) + 1);
  _holding = false;
  _released = false;
  _again = false;
  _failed = false;
  _begin.reset();
}

void Lesson::_fail() {
  // Only once the step waited: a try before its place (a gift thrown early) is no try of it.
  if (_released) _failed = true;
}

}  // namespace tavro
