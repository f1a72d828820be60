// The window of a demonstration tool (engine-demo, ui-gallery): it runs until closed, or, with
// --screenshot FILE.png, renders a few frames headless, saves the last and quits.
//   tool [--screenshot FILE.png] [--size WxH]
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cli_options.h"
#include "engine/app.h"
#include "engine/system.h"

namespace cli {

struct WindowShot {
  std::string shot;  // empty: a window
  int w = 1280;
  int h = 720;
};

// Nullopt, after the usage on standard error, when the command line is not one of the above.
inline std::optional<WindowShot> window_shot_args(const char* tool, int argc, char** argv) {
  WindowShot ws;
  Options o;
  o.text("--screenshot", ws.shot);
  o.size("--size", 1, 8192, ws.w, ws.h);
  if (o.parse(argc, argv)) return ws;
  std::fprintf(stderr, "usage: %s [--screenshot FILE.png] [--size WxH]\n", tool);
  return std::nullopt;
}

// Null, after one line on standard error, when no window can be made.
inline std::unique_ptr<eng::App> demo_window(const char* tool, const WindowShot& ws) {
  // A screenshot needs no display; a caller's own choice of driver wins.
  if (!ws.shot.empty()) setenv("SDL_VIDEODRIVER", "dummy", 0);
  eng::AppConfig cfg;
  cfg.title = std::string(tool) + " " + eng::version();
  cfg.width = ws.w;
  cfg.height = ws.h;
  std::string err;
  std::unique_ptr<eng::App> app = eng::App::create(cfg, &err);
  if (!app) std::fprintf(stderr, "%s: %s\n", tool, err.c_str());
  return app;
}

// Runs the window, or plays `frames` frames at 60 Hz and saves the screenshot; the exit status.
inline int run_or_shoot(eng::App& app, const char* tool, const WindowShot& ws, int frames) {
  if (ws.shot.empty()) {
    app.run();
    return 0;
  }
  for (int i = 0; i < frames; ++i) app.frame(1.0 / 60.0);
  std::string err;
  if (!app.save_screenshot(ws.shot, &err)) {
    std::fprintf(stderr, "%s: screenshot not saved: %s\n", tool, err.c_str());
    return 1;
  }
  std::printf("%s: saved %s (%s renderer)\n", tool, ws.shot.c_str(), app.renderer_name().c_str());
  return 0;
}

}  // namespace cli
