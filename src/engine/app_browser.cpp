// The frame loop of a page: the browser owns the loop and calls one frame per display refresh
// (requestAnimationFrame), so App::run hands it the frame and returns to it at once. Blocking in a
// loop here would freeze the tab.

#include <emscripten.h>

#include <algorithm>

#include "engine/app.h"

namespace eng {

namespace {

struct BrowserLoop {
  App* app = nullptr;
  std::uint64_t last = 0;
};

void browser_frame(void* arg) {
  auto* loop = static_cast<BrowserLoop*>(arg);
  if (loop->app->quitting()) {
    emscripten_cancel_main_loop();
    return;
  }
  const std::uint64_t now = SDL_GetPerformanceCounter();
  // A hidden tab gets no frames: coming back counts as one slow frame, not a leap.
  const double dt = std::min(double(now - loop->last) / double(SDL_GetPerformanceFrequency()), 0.1);
  loop->last = now;
  loop->app->frame(dt);
}

}  // namespace

void App::run() {
  static BrowserLoop loop;
  loop = {this, SDL_GetPerformanceCounter()};
  // 0 frames a second: the browser's own refresh. The caller's stack, its App included, stays as
  // it is: run never returns to it.
  emscripten_set_main_loop_arg(browser_frame, &loop, 0, 1);
}

}  // namespace eng
