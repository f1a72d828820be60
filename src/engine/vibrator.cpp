#include "engine/vibrator.h"

#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/system.h"

namespace eng {

#ifdef __EMSCRIPTEN__
namespace {
// The Vibration API: phones' browsers have it, desktops' mostly not (then nothing happens).
// clang-format off
EM_JS(void, eng_page_vibrate, (int ms), {
  if (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') {
    try { navigator.vibrate(ms); } catch (e) {}
  }
});
// clang-format on
}  // namespace
#endif

Vibrator::~Vibrator() {
  if (_haptic) SDL_HapticClose(_haptic);
}

void Vibrator::buzz(int ms) {
  if (ms <= 0) return;
#ifdef __EMSCRIPTEN__
  eng_page_vibrate(ms);
#else
  if (!is_mobile()) return;
  if (!_opened) {
    _opened = true;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
      _haptic = SDL_HapticOpen(0);
      if (_haptic && SDL_HapticRumbleInit(_haptic) != 0) {
        SDL_HapticClose(_haptic);
        _haptic = nullptr;
      }
    }
  }
  if (_haptic) SDL_HapticRumblePlay(_haptic, 1.0f, Uint32(ms));
#endif
}

}  // namespace eng
