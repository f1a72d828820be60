// The frame loop of a page: the browser owns the loop and calls one frame per display refresh
// (requestAnimationFrame), so App::run hands it the frame and returns to it at once. Blocking in a
// loop here would freeze the tab. A phone's back gesture or key is the browser going back in its
// history: the page keeps an entry of its own on top, and taking it becomes the platform's back
// request (the key SDL names AC_BACK), as Escape is on a keyboard.

#include <emscripten.h>

#include <algorithm>

#include "engine/app.h"
#include "engine/image_queue.h"

namespace eng {

// Called by the page's history handler.
extern "C" EMSCRIPTEN_KEEPALIVE void eng_browser_back() {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
  e.key.keysym.sym = SDLK_AC_BACK;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

namespace {
// The app the page runs, for the page's own calls into it (the browser calls plain functions). The
// one process-wide link of the engine, set by App::run, which a page calls once and never leaves.
App* page_app = nullptr;
}  // namespace

// For the tools that drive the page: whether a picture is still being read (a screen that just
// opened is complete once none is).
extern "C" EMSCRIPTEN_KEEPALIVE int eng_browser_pictures_pending() {
  return page_app && page_app->images().pending() ? 1 : 0;
}

void App::run() {
  page_app = this;
  // The entry is put back after each back, so the next gesture is the game's too.
  EM_ASM({
    if (!window.history || !window.history.pushState) return;
    window.history.pushState({tavro : 1}, "");
    window.addEventListener(
        'popstate', function() {
          window.history.pushState({tavro : 1}, "");
          _eng_browser_back();
        });
  });
  _last_counter = SDL_GetPerformanceCounter();
  // 0 frames a second: the browser's own refresh. The caller's stack, its App included, stays as
  // it is: run never returns to it.
  emscripten_set_main_loop_arg(
      [](void* arg) {
        App& app = *static_cast<App*>(arg);
        if (app.quitting()) {
          emscripten_cancel_main_loop();
          return;
        }
        const std::uint64_t now = SDL_GetPerformanceCounter();
        // A hidden tab gets no frames: coming back counts as one slow frame, not a leap.
        const double dt =
            std::min(double(now - app._last_counter) / double(SDL_GetPerformanceFrequency()), 0.1);
        app._last_counter = now;
        app.frame(dt);
      },
      this, 0, 1);
}

}  // namespace eng
