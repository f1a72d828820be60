#pragma once
// What a race needs from its user interface, and the only way it reaches it: the race owns this
// interface and drives it; the screens that draw the HUD, the pause overlay and the results
// implement it one layer up and are handed to the race by whoever makes it. Every operation has a
// do-nothing default, so a race without an interface (a test of the loop alone) still runs.
//
// Control runs one way: the race calls down into the interface during its frame; what the player
// does comes back only through the notices, which the race reads as its inputs.

#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/geom.h"
#include "engine/signal.h"
#include "game/lesson_cue.h"
#include "game/race_setup.h"

namespace eng {
class Layer;
}

namespace tavro {

class RaceSim;
struct RaceResult;

// The buttons of a watched race: pause (and go on), play at normal or double speed, leave.
enum class WatchControl { Pause, Speed1, Speed2, Leave };

// What the player's fingers hold at this moment, in HUD units.
struct RaceControls {
  eng::Vec2 pilot;
  bool aiming = false;
  eng::Vec2 aim;
};

class RaceUi {
 public:
  virtual ~RaceUi() = default;

  // The race has built its simulation: the interface puts its HUD on `layer` (the race's own
  // interface layer) and reads `sim` every frame for the numbers it shows.
  virtual void attach(eng::Layer& /*layer*/, const RaceSim& /*sim*/, const RaceSetup& /*setup*/) {}
  // Read by the race every step.
  virtual RaceControls controls() const { return {}; }
  // A driver's finger (the unattended player, the screenshot tool): the pilot's joystick vector,
  // and the aim drag held or let go without throwing.
  virtual void steer(eng::Vec2 /*v*/) {}
  virtual void hold_aim(bool /*on*/, eng::Vec2 /*v*/) {}

  // The big centre message with its smaller line; an empty `big` clears it.
  virtual void show_center(const std::string& /*big*/, const std::string& /*small*/,
                           const eng::Color& /*col*/) {}
  // Shown over a dimmed screen while not empty (an absent online partner).
  virtual void set_waiting(const std::string& /*text*/) {}
  // A small sign over the race while not empty (a slow link).
  virtual void set_notice(const std::string& /*text*/) {}
  // This device's deliverer aims with a controller: the hints name its stick and trigger.
  virtual void set_aim_by_pad(bool /*pad*/) {}
  // Forgets the touches held and zeroes the controls, without a notice.
  virtual void release_touches() {}
  // The pause overlay over a hidden HUD, and back; the online overlay offers no restart.
  virtual void show_pause(bool /*online*/) {}
  virtual void hide_pause() {}
  // A watched race: how it plays now (paused, at 1 or 2 times its speed, over); the interface
  // shows its watch controls instead of the players' from `attach` on.
  virtual void show_watch(bool /*paused*/, int /*speed*/, bool /*over*/) {}
  // A watched race whose record cannot go on: the watch controls give way to the way out alone.
  virtual void show_watch_failed() {}
  // The guided first race: what its coach asks of the player now; from `attach` on, whenever it
  // changes. Its way out ("PULAR TREINO", and the button that closes it once done) comes back as
  // `chosen(Menu)`.
  virtual void show_lesson(const LessonCue& /*cue*/) {}
  // The rectangles of the screen (in view units) the interface draws over during the race: the
  // world keeps the targets clear of them. None while nothing covers the race.
  virtual std::vector<eng::Rect> covered() const { return {}; }
  // The closing screen in place of the HUD; once.
  virtual void show_results(const RaceResult& /*res*/, const RaceSetup& /*setup*/,
                            bool /*is_record*/) {}
  // The race was ranked as the run with this id: its results offer to share it (`share`), now
  // or once they show.
  virtual void show_ranked(int /*run*/) {}

  // A released aim drag (HUD units), the pause button, a button of the overlay or the results,
  // a watch control, the results' "COMPARTILHAR" with the ranked run's id.
  eng::Signal<eng::Vec2> throw_released;
  eng::Signal<> pause_pressed;
  eng::Signal<RaceAction> chosen;
  eng::Signal<WatchControl> watch_pressed;
  eng::Signal<int> share;
};

}  // namespace tavro
