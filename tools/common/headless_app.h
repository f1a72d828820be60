// The window of a tool that renders one picture and quits: a fixed size on the software
// renderer, with no display or sound card needed (a caller's own choice of drivers wins). With
// `accelerated` the platform's renderer is asked for instead (under a display: timing the GPU
// path). `ratio` is the device's pixels per point the window stands for (a phone's, drawn here
// in pixels).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/app.h"

namespace cli {

// Null, after one line on standard error saying why, when no renderer can be made.
inline std::unique_ptr<eng::App> headless_app(const char* tool, int w, int h,
                                              bool accelerated = false, double ratio = 1.0) {
  if (!accelerated) setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  eng::AppConfig cfg;
  cfg.title = tool;
  cfg.width = w;
  cfg.height = h;
  cfg.resizable = false;
  cfg.vsync = false;
  cfg.software = !accelerated;
  cfg.pixel_ratio = float(ratio);
  std::string err;
  std::unique_ptr<eng::App> app = eng::App::create(cfg, &err);
  if (!app) std::fprintf(stderr, "%s: no renderer: %s\n", tool, err.c_str());
  return app;
}

}  // namespace cli
