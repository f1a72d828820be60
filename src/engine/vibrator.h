#pragma once
// The device's own buzz: a phone's vibrator (a haptic device of SDL's, not a joystick, whose
// rumble a phone reports as unsupported), opened on the first buzz and closed with the vibrator;
// in a browser the page's vibration where the browser offers it; nothing on a desktop. The
// program makes one at start-up and the settings buzz it (`Settings::set_vibrator`).

struct _SDL_Haptic;

namespace eng {

class Vibrator {
 public:
  Vibrator() = default;
  ~Vibrator();
  Vibrator(const Vibrator&) = delete;
  Vibrator& operator=(const Vibrator&) = delete;

  // A buzz of `ms` milliseconds (none for 0 or less).
  void buzz(int ms);

 private:
  _SDL_Haptic* _haptic = nullptr;
  bool _opened = false;  // the device was looked for (found or not)
};

}  // namespace eng
