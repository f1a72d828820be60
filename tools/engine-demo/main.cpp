// engine-demo: shows every facility of the engine on one screen.
//   engine-demo                       a window; Escape or closing it quits
//   engine-demo --screenshot out.png  renders headless, saves one frame and quits
//   engine-demo --size 2560x1440      another window size (the canvas stays 720 units high)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_scene.h"
#include "demo_window.h"
#include "engine/app.h"
#include "engine/system.h"
#include "tavro_version.h"

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "engine-demo")) return 0;
  std::optional<cli::WindowShot> ws = cli::window_shot_args("engine-demo", argc, argv);
  if (!ws) return 2;
  std::unique_ptr<eng::App> app = cli::demo_window("engine-demo", *ws);
  if (!app) return 1;
  std::string assets = ENG_DEMO_ASSETS;
  if (auto a = eng::env("ENG_DEMO_ASSETS")) assets = *a;
  demo::DemoScene scene(*app, assets);
  // 1.7 s of frames at 60 Hz: the tweens, particles and sorting are under way, and the easing
  // dots are spread along their tracks.
  return cli::run_or_shoot(*app, "engine-demo", *ws, 100);
}
