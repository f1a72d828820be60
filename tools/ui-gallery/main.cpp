// ui-gallery: every widget of the UI kit on one screen.
//   ui-gallery                       a window; Escape or closing it quits
//   ui-gallery --screenshot out.png  renders headless, saves one frame and quits
//   ui-gallery --size 2400x1080      another window size (a phone's; the canvas stays 720 high)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "cli_values.h"
#include "engine/app.h"
#include "engine/layer.h"
#include "engine/system.h"
#include "engine/ui/gui.h"
#include "engine/ui/screen_host.h"
#include "gallery_screen.h"
#include "tavro_version.h"
#include "ui/ui_kit.h"

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "ui-gallery")) return 0;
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
      std::fprintf(stderr, "usage: ui-gallery [--screenshot FILE.png] [--size WxH]\n");
      return 2;
    }
  }
  // A screenshot needs no display; a caller's own choice of driver wins.
  if (!shot.empty()) setenv("SDL_VIDEODRIVER", "dummy", 0);

  eng::AppConfig cfg;
  cfg.title = "ui-gallery " + eng::version();
  cfg.width = w;
  cfg.height = h;
  std::string err;
  auto app = eng::App::create(cfg, &err);
  if (!app) {
    std::fprintf(stderr, "ui-gallery: %s\n", err.c_str());
    return 1;
  }
  app->scene().set_clear_color(tavro::UiKit::NAVY);
  eng::Gui gui(*app);
  gui.set_theme(&tavro::UiKit::theme());
  auto* layer = app->scene().root().add<eng::Layer>(10);
  auto* host = layer->add<eng::ScreenHost>();
  auto* screen = static_cast<gallery::GalleryScreen*>(
      host->set_screen(std::make_unique<gallery::GalleryScreen>()));
  gui.layout();
  gui.set_focus(screen->focused_entry());

  if (shot.empty()) {
    app->run();
    return 0;
  }
  for (int i = 0; i < 10; ++i) app->frame(1.0 / 60.0);
  if (!app->save_screenshot(shot, &err)) {
    std::fprintf(stderr, "ui-gallery: screenshot not saved: %s\n", err.c_str());
    return 1;
  }
  std::printf("ui-gallery: saved %s (%s renderer)\n", shot.c_str(), app->renderer_name().c_str());
  return 0;
}
