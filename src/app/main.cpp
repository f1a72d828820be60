// zuzida-tavro: the game.
//   zuzida-tavro                        plays in a window (1280x720, resizable)
//   zuzida-tavro --screenshot FILE.png  renders the first menu frame headless, saves it and quits
//   zuzida-tavro --help                 prints this
//   zuzida-tavro --version              prints the version
//
// Start-up order: the game's files (fonts and pictures, all checked: a missing one stops the game
// here with its name), the window, then the sound (mixer and effects; a desktop opens its output
// device once the first frame is up), the settings (which apply their volumes to the sound as
// soon as they are linked), the relay client reading its address and name from the settings, and
// last the shell, which asks for the connection, the music and the main menu. A frame then runs:
// input, the scene's updates, the sound service and the relay client's poll, drawing.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_shell.h"
#include "app/usage.h"
#include "dev/autoplay.h"
#include "dev/frame_log.h"
#include "engine/app.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"
#include "engine/system.h"
#include "engine/ui/gui.h"
#include "engine/vibrator.h"
#include "services/assets.h"
#include "services/net.h"
#include "services/settings.h"
#include "services/sfx.h"
#include "tavro_version.h"
#include "ui/ui_kit.h"

namespace {

#ifndef __EMSCRIPTEN__
// The per-user data folder when a file can be made in it; otherwise empty, and `why` says what
// went wrong. A folder that exists but refuses writes (a read-only home, a full quota) counts as
// none: the settings then stay in memory instead of failing on every save.
std::filesystem::path writable_data_dir(std::string& why) {
  auto dir = eng::user_data_dir("", "zuzida-tavro");
  if (!dir) {
    why = "the system could not make one";
    return {};
  }
  const std::filesystem::path probe = std::filesystem::path(*dir) / ".zuzida-tavro-probe";
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) {
    why = std::filesystem::path(*dir).parent_path().string() + ": " + std::strerror(errno);
    return {};
  }
  std::fclose(f);
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  return *dir;
}
#endif

// Runs last in every frame's updates: the sound service takes over finished music and the relay
// client polls its socket (its messages then reach the shell before anything is drawn).
class ServicePump : public eng::Item {
 public:
  ServicePump(tavro::Sfx& sfx, tavro::Net& net) : _sfx(sfx), _net(net) { set_updating(true); }
  void update(double dt) override {
    _sfx.update();
    _net.update(dt);
  }

 private:
  tavro::Sfx& _sfx;
  tavro::Net& _net;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t began = eng::ticks_ms();
  if (tavro::print_version_if_asked(argc, argv, "zuzida-tavro")) return 0;
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(tavro::game_usage().c_str(), stdout);
      return 0;
    }
    if (a == "--screenshot") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0' || argv[i + 1][0] == '-') {
        std::fprintf(stderr, "zuzida-tavro: --screenshot needs a file name\n%s",
                     tavro::game_usage().c_str());
        return 2;
      }
      shot = argv[++i];
      continue;
    }
    std::fprintf(stderr, "zuzida-tavro: unknown argument '%s'\n%s", a.c_str(),
                 tavro::game_usage().c_str());
    return 2;
  }
  // A screenshot needs neither a display nor a sound card; a caller's own choice of driver wins.
  if (!shot.empty()) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }

  std::string err;
  std::unique_ptr<tavro::Assets> assets = tavro::Assets::locate(&err);
  if (!assets) {
    std::fprintf(stderr, "zuzida-tavro: %s\n", err.c_str());
    return 1;
  }

#ifdef __EMSCRIPTEN__
  // The page's loader mounts the browser's storage here and fills it before main runs.
  const std::filesystem::path data_dir = "/tavro";
#else
  std::string why;
  const std::filesystem::path data_dir = writable_data_dir(why);
  if (data_dir.empty())
    std::fprintf(stderr,
                 "zuzida-tavro: no writable data folder (%s); settings last for this session "
                 "only\n",
                 why.c_str());
#endif
  // The device's own vibrator (a phone's, a browser's where it has one); controllers rumble
  // through the race.
  eng::Vibrator vibrator;
  tavro::Settings settings(data_dir);
  settings.set_vibrator([&vibrator](int ms) { vibrator.buzz(ms); });
  settings.start(/*look_only=*/!shot.empty());
#ifdef __EMSCRIPTEN__
  // Every save goes on to the browser's storage, so a reload finds it.
  eng::Tracker persist;
  settings.changed.connect(persist, [] { EM_ASM(Module.tavroPersist();); });
#endif

  eng::AppConfig cfg;
  cfg.title = "Zuzida Tavro";
  cfg.width = 1280;
  cfg.height = 720;
  cfg.resizable = true;
  // Every screen is laid out to stay whole down to this size.
  cfg.min_width = 854;
  cfg.min_height = 480;
  cfg.app_id = tavro::APP_ID;
  // The window comes back where the player left it; a screenshot always has the default frame.
  if (settings.window && shot.empty()) {
    cfg.x = settings.window->x;
    cfg.y = settings.window->y;
    cfg.width = settings.window->width;
    cfg.height = settings.window->height;
    cfg.fullscreen = settings.window->fullscreen;
  }
  auto app = eng::App::create(cfg, &err);
  if (!app) {
    std::fprintf(stderr, "zuzida-tavro: cannot open a window: %s\n", err.c_str());
    return 1;
  }
  app->scene().set_clear_color(tavro::UiKit::NAVY);
#ifndef __EMSCRIPTEN__
  // A page's icon is its own (the manifest's), and the page does not download this one.
  if (!app->set_icon(assets->path("icons/icon-128.png"), &err))
    std::fprintf(stderr, "zuzida-tavro: no window icon: %s\n", err.c_str());
#endif
  eng::Gui gui(*app);

  eng::Mixer mixer;
  eng::AudioDevice device(mixer);
#ifdef __EMSCRIPTEN__
  // A page opens its sound before the first frame, which its loading screen covers: later, the
  // opening (an AudioContext and its nodes, 75 ms on a phone's processor) would be a frame that
  // stutters.
  device.open();
#else
  // The sound card opens in the second frame, once the first is on screen: opening it (ALSA or
  // PulseAudio looking for a card) took up to 150 ms, which the first menu frame waited for.
  // The music and effects meanwhile wait in the mixer. No sound card: the game runs silent.
  eng::Tracker audio_opening;
  app->scene().frame.connect(audio_opening, [&device, &audio_opening, frames = 0](double) mutable {
    if (++frames < 2) return;
    device.open();
    audio_opening.untrack();
  });
#endif
  tavro::Sfx sfx(mixer);

  settings.set_volume_sink(&sfx);
  tavro::Net net(settings);

  tavro::Services services{app.get(), &sfx, &settings, &net, assets.get()};
  // The driver exists before the shell, so its player name is the one the first hello carries.
  tavro::Autoplay autoplay(tavro::AutoplayConfig::from_env(), services);
  eng::Scene& scene = app->scene();
  autoplay.shell.present = [&scene] { return tavro::Main::find(scene) != nullptr; };
  autoplay.shell.show_routes = [&scene](tavro::MenuChoice which) {
    if (auto* m = tavro::Main::find(scene)) m->show_routes(which);
  };
  autoplay.shell.show_online = [&scene] {
    if (auto* m = tavro::Main::find(scene)) m->show_online();
  };
  autoplay.shell.start_local = [&scene](tavro::RaceMode mode, int route) {
    if (auto* m = tavro::Main::find(scene)) m->start_local(mode, route);
  };
  autoplay.shell.start_lesson = [&scene] {
    if (auto* m = tavro::Main::find(scene)) m->start_lesson();
  };
  autoplay.shell.race = [&scene]() -> tavro::Race* {
    auto* m = tavro::Main::find(scene);
    return m ? m->race() : nullptr;
  };
  autoplay.start(&scene);
  auto& root = app->scene().root();
  auto* shell = root.add<tavro::Main>(services);
  shell->set_event_log(autoplay.on() && autoplay.config().log_events);
  if (autoplay.on() && autoplay.config().seed) shell->set_fixed_seed(*autoplay.config().seed);
  // A join link (a page opened at "?sala=ABCD") goes straight to that room, a watch link
  // ("?assistir=ID", TAVRO_WATCH=ID) to watching that ranked run. Else a first launch
  // starts with the guided race (never under the driver, which plays what it was asked to, nor
  // for a screenshot of the menu).
  if (const char* room = std::getenv("TAVRO_ROOM"); room && *room)
    shell->join_by_link(room);
  else if (const char* run = std::getenv("TAVRO_WATCH"); run && *run)
    shell->watch_by_link(run);
  else if (!autoplay.on() && shot.empty())
    shell->first_launch();
  root.add<ServicePump>(sfx, net);

  // TAVRO_FRAME_LOG=FILE: every frame's work in milliseconds, one a line, and the worst ones on
  // standard output at the end, to find the frames that would stutter.
  tavro::FrameLog frame_log(std::getenv("TAVRO_FRAME_LOG"));
  if (frame_log.open()) {
    // With it, how long start-up took: main's start to the end of the first frame.
    app->set_frame_observer([&frame_log, began](const eng::App::FrameReport& f) {
      if (frame_log.summary().frames == 0)
        std::printf("[start] first frame done %llu ms after main began\n",
                    static_cast<unsigned long long>(eng::ticks_ms() - began));
      frame_log.add(f.work_ms, f.drew, f.photo);
    });
#ifdef __EMSCRIPTEN__
    // A page's run never returns to the report below: the driver's end of the run gives it.
    autoplay.quit = [&frame_log, &app] {
      frame_log.report();
      app->quit();
    };
#endif
  }

  if (shot.empty()) {
    app->run();
    frame_log.report();
    const eng::WindowPlacement p = app->placement();
    const tavro::WindowPlace place{p.x, p.y, p.width, p.height, p.fullscreen};
    if (settings.window != place) {
      settings.window = place;
      settings.save();
    }
  } else {
    for (int i = 0; i < 10; ++i) app->frame(1.0 / 60.0);
    if (!app->save_screenshot(shot, &err)) {
      std::fprintf(stderr, "zuzida-tavro: screenshot not saved: %s\n", err.c_str());
      return 1;
    }
    std::printf("zuzida-tavro: saved %s\n", shot.c_str());
  }
  // The scene (and with it every screen and race) goes before the services it links to.
  root.free_children();
  app->scene().end_frame();
  device.close();
  return 0;
}
