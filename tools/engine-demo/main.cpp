// engine-demo: shows every facility of the engine on one screen.
//   engine-demo                       a window; Escape or closing it quits
//   engine-demo --screenshot out.png  renders headless, saves one frame and quits
//   engine-demo --size 2560x1440      another window size (the canvas stays 720 units high)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "cli_values.h"
#include "demo_scene.h"
#include "engine/app.h"
#include "engine/system.h"
#include "tavro_version.h"

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "engine-demo")) return 0;
  std::string shot;
  int w = 1280, h = 720;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      shot = argv[++i];
    } else if (auto wh = std::strcmp(argv[i], "--size") == 0 && i + 1 < argc
                             ? cli::size(argv[i + 1], 1, 8192)
                             : std::nullopt) {
      std::tie(w, h) = *wh;
      ++i;
    } else {
      std::fprintf(stderr, "usage: engine-demo [--screenshot FILE.png] [--size WxH]\n");
      return 2;
    }
  }
  // A screenshot needs no display; a caller's own choice of driver wins.
  if (!shot.empty()) setenv("SDL_VIDEODRIVER", "dummy", 0);

  eng::AppConfig cfg;
  cfg.title = "engine-demo " + eng::version();
  cfg.width = w;
  cfg.height = h;
  std::string err;
  auto app = eng::App::create(cfg, &err);
  if (!app) {
    std::fprintf(stderr, "engine-demo: %s\n", err.c_str());
    return 1;
  }
  std::string assets = ENG_DEMO_ASSETS;
  if (auto a = eng::env("ENG_DEMO_ASSETS")) assets = *a;
  demo::DemoScene scene(*app, assets);

  if (shot.empty()) {
    app->run();
    return 0;
  }
  // 1.7 s of frames at 60 Hz: the tweens, particles and sorting are under way, and the easing
  // dots are spread along their tracks.
  for (int i = 0; i < 100; ++i) app->frame(1.0 / 60.0);
  if (!app->save_screenshot(shot, &err)) {
    std::fprintf(stderr, "engine-demo: screenshot not saved: %s\n", err.c_str());
    return 1;
  }
  std::printf("engine-demo: saved %s (%s renderer)\n", shot.c_str(), app->renderer_name().c_str());
  return 0;
}
