// Race, the guided first race's part: the coach's cue for the interface and the player's gestures.

#include "engine/input.h"
#include "engine/system.h"
#include "game/race.h"

namespace tavro {

Gesture Race::_gesture(Role role) const {
  if (_pad(role) >= 0) return Gesture::Pad;
  // A finger that touched the screen this run, or a device whose pointer is a finger.
  if ((_keys && _keys->touched()) || eng::touch_screen()) return Gesture::Touch;
  return Gesture::Keys;
}

void Race::_coach() {
  if (!_lesson) return;
  const LessonStep step = _lesson->step();
  // The coach waits for the countdown's words to clear, which sit where its card does.
  if (step == LessonStep::Start || (step == LessonStep::Steer && !_cue && _sim->t < CLEAR_DELAY))
    return;
  const LessonCue cue{step, _lesson->holding(), _lesson->again(),
                      _gesture(throws_in(step) ? Role::Deliverer : Role::Pilot)};
  if (_cue == cue) return;
  _cue = cue;
  _ui->show_lesson(cue);
}

}  // namespace tavro
