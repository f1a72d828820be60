/*
 * Keeps the open game controllers in a list and turns SDL's controller events into `PadEvent`s. A
 * slot is simply a place in that list, so it holds only until a pad before it is removed; events
 * find theirs by instance id through `_slot_of`. Buttons are passed on as they come, left stick
 * motion is reduced to single direction pushes by `_stick_moved`, and `state` reads everything
 * else from SDL on demand. `handle` takes controller events even when they lead to no signal.
 */
#include "engine/pads.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

float axis(SDL_GameController* c, SDL_GameControllerAxis a) {
  // SDL's range is -32768..32767: the two ends both read as full.
  return std::clamp(float(SDL_GameControllerGetAxis(c, a)) / 32767.0f, -1.0f, 1.0f);
}

// The longer axis wins and a tie goes to the horizontal. With a threshold of 0.5, (0.6, -0.7) is
// Up, since y grows downwards, and (0.4, 0.4) is None although its length is above 0.5.
PadDir dir_of(Vec2 v, float threshold) {
  if (std::fabs(v.x) < threshold && std::fabs(v.y) < threshold) return PadDir::None;
  if (std::fabs(v.x) >= std::fabs(v.y)) return v.x > 0 ? PadDir::Right : PadDir::Left;
  return v.y > 0 ? PadDir::Down : PadDir::Up;
}

}  // namespace

// Opposite buttons cancel out, and a diagonal is not normalised: left with up gives (-1, -1).
Vec2 PadState::dpad() const {
  Vec2 v;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) v.x -= 1;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) v.x += 1;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_UP)) v.y -= 1;
  if (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) v.y += 1;
  return v;
}

Pads::~Pads() {
  close_all();
}

// `error` may be null and is written only on failure.
bool Pads::start_subsystem(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) return true;
  if (error) *error = SDL_GetError();
  return false;
}

// Emits no Removed events. Clearing the list leaves a later call, such as the destructor's,
// nothing to close twice.
void Pads::close_all() {
  for (Pad& p : _pads)
    if (p.ctl) SDL_GameControllerClose(p.ctl);
  _pads.clear();
}

int Pads::_slot_of(SDL_JoystickID id) const {
  for (std::size_t i = 0; i < _pads.size(); ++i)
    if (_pads[i].id == id) return int(i);
  return -1;
}

PadState Pads::state(int slot) const {
  PadState s;
  if (slot < 0 || slot >= count()) return s;
  SDL_GameController* c = _pads[std::size_t(slot)].ctl;
  // An unplugged pad stays in the list until its removal event is handled; meanwhile this reads
  // false.
  s.connected = SDL_GameControllerGetAttached(c) == SDL_TRUE;
  s.left = {axis(c, SDL_CONTROLLER_AXIS_LEFTX), axis(c, SDL_CONTROLLER_AXIS_LEFTY)};
  s.right = {axis(c, SDL_CONTROLLER_AXIS_RIGHTX), axis(c, SDL_CONTROLLER_AXIS_RIGHTY)};
  s.left_trigger = std::max(0.0f, axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s.right_trigger = std::max(0.0f, axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  // Button b is bit b of the mask, so button 3 adds 8.
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) s.buttons |= 1u << unsigned(b);
  return s;
}

std::string Pads::name(int slot) const {
  if (slot < 0 || slot >= count()) return {};
  const char* n = SDL_GameControllerName(_pads[std::size_t(slot)].ctl);
  // SDL returns null for a pad without a name, and a string cannot be built from null.
  return n ? n : "";
}

bool Pads::has_rumble(int slot) const {
  return slot >= 0 && slot < count() &&
         SDL_GameControllerHasRumble(_pads[std::size_t(slot)].ctl) == SDL_TRUE;
}

bool Pads::rumble(int slot, float low, float high, int ms) const {
  // A negative time would wrap to a huge unsigned one below. Since zero is refused too, stopping a
  // rumble takes zero strengths with a positive time.
  if (slot < 0 || slot >= count() || ms <= 0) return false;
  // Maps 0..1 onto SDL's 16-bit range after clamping: 0.5 gives 32767.5, rounded to 32768.
  auto strength = [](float v) { return Uint16(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); };
  return SDL_GameControllerRumble(_pads[std::size_t(slot)].ctl, strength(low), strength(high),
                                  Uint32(ms)) == 0;
}

// Two thresholds keep a stick held near the limit from repeating its push. If PUSH were 0.6 and
// RELEASE 0.4, x going 0.7, 0.5, 0.3, 0.7 would emit Right twice: 0.5 still counts as held, and
// 0.3 frees it.
void Pads::_stick_moved(int slot) {
  Pad& p = _pads[std::size_t(slot)];
  const Vec2 v{axis(p.ctl, SDL_CONTROLLER_AXIS_LEFTX), axis(p.ctl, SDL_CONTROLLER_AXIS_LEFTY)};
  if (p.pushed != PadDir::None) {
    // Back to rest frees it; a swing straight into another direction counts as a new push.
    const PadDir now = dir_of(v, RELEASE);
    if (now == p.pushed) return;
    p.pushed = PadDir::None;
  }
  const PadDir d = dir_of(v, PUSH);
  // A swing past RELEASE but short of PUSH ends here: the old direction is cleared and no event is
  // sent.
  if (d == PadDir::None) return;
  p.pushed = d;
  event.emit(PadEvent{PadEvent::Kind::Push, slot, SDL_CONTROLLER_BUTTON_INVALID, d});
}

bool Pads::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is a device index here; the pad is known by its instance id from now on.
      const int index = e.cdevice.which;
      // Opening a pad again would list it under two slots. A negative id means SDL no longer knows
      // the index, and the open below then decides.
      if (SDL_JoystickGetDeviceInstanceID(index) >= 0 &&
          _slot_of(SDL_JoystickGetDeviceInstanceID(index)) >= 0)
        return true;  // already open (the subsystem announces pads present at its start)
      SDL_GameController* c = SDL_GameControllerOpen(index);
      if (!c) return true;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      // Added at the end, so the slots of the other pads do not change.
      _pads.push_back({c, id, PadDir::None});
      event.emit(PadEvent{PadEvent::Kind::Added, count() - 1});
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // Here `which` is already the instance id, unlike in the added event.
      const int slot = _slot_of(e.cdevice.which);
      if (slot < 0) return true;
      SDL_GameControllerClose(_pads[std::size_t(slot)].ctl);
      // Later pads move down one: removing slot 0 of three turns 1 and 2 into 0 and 1. The event
      // goes out after that, so its slot number may already belong to the next pad.
      _pads.erase(_pads.begin() + slot);
      event.emit(PadEvent{PadEvent::Kind::Removed, slot});
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int slot = _slot_of(e.cbutton.which);
      if (slot < 0) return true;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      event.emit(PadEvent{down ? PadEvent::Kind::ButtonDown : PadEvent::Kind::ButtonUp, slot,
                          SDL_GameControllerButton(e.cbutton.button)});
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int slot = _slot_of(e.caxis.which);
      // Either axis triggers a fresh reading of both, so the direction is judged on the whole
      // stick. The right stick and the triggers raise no event.
      if (slot >= 0 &&
          (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY))
        _stick_moved(slot);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace eng
