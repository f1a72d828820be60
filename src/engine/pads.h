#pragma once
// Game controllers, through SDL's game-controller layer (any pad SDL has a mapping for reads as
// the same standard layout: two sticks, two triggers, a d-pad, A B X Y, shoulders, Back, Start).
// Pads come and go while the program runs: each one added takes the next slot, and when one is
// unplugged the later ones move up, so slot 0 is always the longest-connected pad present.
//
// The state of a pad (sticks, triggers, buttons) is read when asked, as SDL last saw it; what
// happens (a pad added or removed, a button pressed or let go, the left stick pushed into a new
// direction) is a notice. The stick's push comes with hysteresis, so a stick resting near the
// threshold does not chatter. Rumble goes to pads that have motors; the others say no.
//
// Nothing here knows what a button means: whoever listens gives them their roles.

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geom.h"
#include "engine/signal.h"

namespace eng {

// A direction of the d-pad or a pushed stick.
enum class PadDir { None, Up, Down, Left, Right };

struct PadState {
  bool connected = false;
  Vec2 left;                   // each axis -1..1, y down
  Vec2 right;                  // each axis -1..1, y down
  float left_trigger = 0.0f;   // 0..1
  float right_trigger = 0.0f;  // 0..1
  bool button(SDL_GameControllerButton b) const {
    return b >= 0 && b < SDL_CONTROLLER_BUTTON_MAX && (buttons & (1u << unsigned(b))) != 0;
  }
  // The d-pad as a vector (each axis -1, 0 or 1).
  Vec2 dpad() const;
  std::uint32_t buttons = 0;
};

struct PadEvent {
  enum class Kind { Added, Removed, ButtonDown, ButtonUp, Push };
  Kind kind = Kind::Added;
  int slot = 0;
  SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
  PadDir dir = PadDir::None;  // for Push
};

class Pads {
 public:
  // The stick counts as pushed past this and as back at rest below RELEASE.
  static constexpr float PUSH = 0.6f;
  static constexpr float RELEASE = 0.3f;

  Pads() = default;
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Starts SDL's controller subsystem (pads already plugged in then arrive as added events).
  // False, with SDL's reason, when the platform has none; the program runs on without pads.
  static bool start_subsystem(std::string* error = nullptr);

  // Feeds one SDL event; true when it was a controller's.
  bool handle(const SDL_Event& e);

  int count() const { return int(_pads.size()); }
  PadState state(int slot) const;
  std::string name(int slot) const;
  bool has_rumble(int slot) const;
  // Both motors at the given strengths (0..1) for `ms` milliseconds. False when the slot is
  // empty or the pad has no motors.
  bool rumble(int slot, float low, float high, int ms) const;
  // Closes every pad (they come back as added events while the subsystem runs).
  void close_all();

  Signal<const PadEvent&> event;

 private:
  struct Pad {
    SDL_GameController* ctl = nullptr;
    SDL_JoystickID id = -1;
    PadDir pushed = PadDir::None;
  };
  int _slot_of(SDL_JoystickID id) const;
  void _stick_moved(int slot);

  std::vector<Pad> _pads;
};

}  // namespace eng
