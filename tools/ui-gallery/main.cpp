// ui-gallery: every widget of the UI kit on one screen.
//   ui-gallery                       a window; Escape or closing it quits
//   ui-gallery --screenshot out.png  renders headless, saves one frame and quits
//   ui-gallery --size 2400x1080      another window size (a phone's; the canvas stays 720 high)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_window.h"
#include "engine/app.h"
#include "engine/layer.h"
#include "engine/system.h"
#include "engine/ui/gui.h"
#include "engine/ui/screen_host.h"
#include "gallery_screen.h"
#include "game_assets.h"
#include "tavro_version.h"
#include "ui/ui_kit.h"

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "ui-gallery")) return 0;
  std::optional<cli::WindowShot> ws = cli::window_shot_args("ui-gallery", argc, argv);
  if (!ws) return 2;
  std::unique_ptr<tavro::Assets> assets = cli::game_assets("ui-gallery");
  if (!assets) return 1;
  std::unique_ptr<eng::App> app = cli::demo_window("ui-gallery", *ws);
  if (!app) return 1;
  app->scene().set_clear_color(tavro::UiKit::NAVY);
  eng::Gui gui(*app);
  tavro::Services svc;
  svc.app = app.get();
  svc.assets = assets.get();
  tavro::UiKit kit(svc);
  gui.set_theme(&kit.theme());
  auto* layer = app->scene().root().add<eng::Layer>(10);
  auto* host = layer->add<eng::ScreenHost>();
  auto* screen = static_cast<gallery::GalleryScreen*>(
      host->set_screen(std::make_unique<gallery::GalleryScreen>(kit)));
  gui.layout();
  gui.set_focus(screen->focused_entry());
  return cli::run_or_shoot(*app, "ui-gallery", *ws, 10);
}
