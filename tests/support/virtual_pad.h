#pragma once
// A game controller that exists only in the test: SDL's virtual joystick with the standard
// controller layout (every axis and button of SDL's game controller), which SDL announces and
// maps like a plugged-in pad. Its sticks, triggers and buttons are set by hand and reach SDL on
// its next event pump; it counts the rumbles asked of it. Needs SDL's controller subsystem.

#include <SDL2/SDL.h>

#include <string>

namespace testpad {

class VirtualPad {
 public:
  explicit VirtualPad(const char* name = "Test Pad") {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = name;
    d.userdata = this;
    d.Rumble = [](void* self, Uint16 low, Uint16 high) {
      auto* p = static_cast<VirtualPad*>(self);
      ++p->rumbles;
      p->last_low = low, p->last_high = high;
      return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) {
      error = SDL_GetError();
      return;
    }
    _joy = SDL_JoystickOpen(index);
    if (!_joy) error = SDL_GetError();
    // The triggers rest at their low end, as a real pad's do.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1.0f);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -1.0f);
  }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return _joy != nullptr; }
  // -1..1; a trigger goes from -1 (at rest) to 1 (pulled).
  void axis(SDL_GameControllerAxis a, float v) {
    if (_joy) SDL_JoystickSetVirtualAxis(_joy, int(a), Sint16(v < 0 ? v * 32768.0f : v * 32767.0f));
  }
  void stick(bool left, float x, float y) {
    axis(left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX, x);
    axis(left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY, y);
  }
  void button(SDL_GameControllerButton b, bool down) {
    if (_joy) SDL_JoystickSetVirtualButton(_joy, int(b), down ? 1 : 0);
  }
  // Pulls the cable: SDL reports the pad removed on its next pump.
  void unplug() {
    if (!_joy) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(_joy);
    SDL_JoystickClose(_joy);
    _joy = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
  }

  std::string error;
  int rumbles = 0;
  Uint16 last_low = 0, last_high = 0;

 private:
  SDL_Joystick* _joy = nullptr;
};

}  // namespace testpad
