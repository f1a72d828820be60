// race-shot: plays a Race in a headless app, as the game would, with "Redi-riv" in the seats the
// mode leaves to the players (it steers through the HUD joystick and throws through the race's
// throw entry, the same way a finger would), up to a moment, then saves the whole screen as a
// PNG: world, snow, HUD, and on request the pause overlay or the results screen.
//
//   race-shot --mode local --route 1 --seed 7 --at 40 --out mid.png --aim
//   race-shot --mode solo_pilot --route 0 --seed 3 --at 1 --out countdown.png
//   race-shot --mode solo_deliver --route 2 --seed 5 --results --out results.png
//
// --at counts seconds from the race's creation, so the countdown's 3 s come first. --results
// plays on until the results screen is up and its count and stars are done (and --at is ignored).
// --aim holds an aim drag towards the nearest chimney at the moment of the picture. --size WxH
// picks the window.
//
// --frames N then plays N more frames, each drawn and presented, and reports their cost: the
// whole frame (mean, 95th percentile, worst), the game's update, the engine's batching, the
// renderer's drawing and presenting, and the triangles drawn. --gl asks for the platform's
// renderer instead of the software one (run it under a display, Xvfb will do). --sdl-raster lets
// SDL's software renderer draw every batch itself instead of the engine's rasteriser, to compare.
//
// --record FILE saves the race's record and result for `tavro-sim --verify` (the race must be
// over by then: use it with --results).
//
// --fx-seed F fixes the chance of the decoration (snow, smoke, confetti, the camera's shake),
// fresh each run otherwise: the same options and F give the same picture.
//
// --scale R takes --size in CSS pixels at a device pixel ratio of R, as a phone's browser gives
// them: `--size 740x360 --scale 3` draws the 2220x1080 pixels such a phone shows.
//
// --all-sizes takes the same picture at each window size a player may have (1280x720, 2400x1080,
// 1600x720, 1024x768 and 854x480): FILE.png becomes FILE_1280x720.png and so on.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "engine/app.h"
#include "engine/ui/gui.h"
#include "game/race.h"
#include "game/race_setup.h"
#include "game_assets.h"
#include "rules/bots.h"
#include "rules/json/saved_race_json.h"
#include "rules/route.h"
#include "saved_race_file.h"
#include "tavro_version.h"
#include "ui/hud.h"
#include "ui/race_screen.h"
#include "ui/results_screen.h"
#include "ui/ui_kit.h"

namespace {

struct Args : cli::RaceMoment {
  Args() { out = "race.png"; }
  tavro::RaceMode mode = tavro::RaceMode::Local;
  bool paused = false;
  bool results = false;
  bool aim = false;
  std::string record;
  std::string watch;  // a saved race to watch instead of racing
  bool fast = false;
  int frames = 0;
  bool gl = false;
  bool sdl_raster = false;
  bool all_sizes = false;
};

void usage() {
  std::fprintf(
      stderr,
      "usage: race-shot --mode M --route N --seed S --at SECONDS [--out FILE.png]\n"
      "                 [--paused] [--results] [--aim] [--size WxH] [--frames N] [--gl]\n"
      "                 [--sdl-raster] [--record FILE] [--all-sizes] [--watch FILE [--fast]]\n"
      "                 [--fx-seed F] [--scale R]\n"
      "  M: local, solo_pilot, solo_deliver or host (with no partner: the online look);\n"
      "  N: 0 to %d; S: 1 to 9007199254740991;\n"
      "  SECONDS: 0 to 200 from the race's creation (ignored with --results)\n"
      "  --watch FILE: the saved race watched (route and seed are the file's), --fast at 2x\n"
      "  F: the seed of the snow, smoke and effects, 0 or more (default: a fresh one)\n"
      "  R: the device pixel ratio, 1 to 4: WxH in CSS pixels, the picture W*R x H*R\n",
      tavro::Route::COUNT - 1);
}

std::optional<Args> parse(int argc, char** argv) {
  Args a;
  cli::Options o;
  cli::race_moment_options(o, a);
  o.value("--mode", [&a](const char* v) {
    auto m = tavro::parse_race_mode(v);
    if (m && *m != tavro::RaceMode::Guest) a.mode = *m;
    return m && *m != tavro::RaceMode::Guest;
  });
  o.integer("--frames", 1, 100000, a.frames);
  o.value("--record", [&a](const char* v) {
    a.record = v;
    return !a.record.empty();
  });
  o.value("--watch", [&a](const char* v) {
    a.watch = v;
    return !a.watch.empty();
  });
  o.flag("--fast", a.fast);
  o.flag("--paused", a.paused).flag("--results", a.results).flag("--aim", a.aim);
  o.flag("--gl", a.gl).flag("--sdl-raster", a.sdl_raster).flag("--all-sizes", a.all_sizes);
  if (o.parse(argc, argv) && (o.given("--at") || a.results)) return a;
  usage();
  return std::nullopt;
}

// The seats the mode leaves to people, played by a bot through the same doors a finger uses.
void drive(tavro::Race& race, tavro::Bots& bots, double dt) {
  if (!race.started() || race.sim()->over) return;
  const tavro::RaceSim& sim = *race.sim();
  if (race.pilot_here()) {
    tavro::Vec2 p = bots.pilot_input(sim, dt);
    race.ui().steer({static_cast<float>(p.x), static_cast<float>(p.y)});
  }
  if (race.deliverer_here()) {
    if (auto th = bots.deliverer_throw(sim, dt))
      race.throw_drag(tavro::Race::drag_for(th->to - sim.pos));
  }
}

// A finger held on the right half, dragged towards the nearest chimney ahead.
void hold_aim(const tavro::Race& race, tavro::Hud& hud, eng::Vec2 canvas) {
  const tavro::RaceSim& sim = *race.sim();
  const tavro::House* best = nullptr;
  double bd = 1e18;
  for (const auto& h : sim.route().houses) {
    if (sim.delivered.count(h.id) || h.chim.x < sim.pos.x - 60) continue;
    double d = h.chim.distance_to(sim.pos);
    if (d < bd) bd = d, best = &h;
  }
  tavro::Vec2 off = best ? best->chim - sim.pos : tavro::Vec2{200, -120};
  tavro::Vec2 drag = tavro::Race::drag_for(off);
  eng::Vec2 d{drag.x, drag.y};
  if (d.length() > 170) d = d.normalized() * 170;
  if (d.length() < 60) d = d.normalized() * 60;
  eng::Vec2 start{canvas.x * 0.72f, canvas.y * 0.62f};
  hud.touch_press(1, start);
  hud.touch_drag(1, start + d * 0.5f);
  hud.touch_drag(1, start + d);
}

// The same run once per window size, the size put into the picture's name.
int all_sizes(int argc, char** argv, const std::string& out) {
  static constexpr std::pair<int, int> SIZES[] = {
      {1280, 720}, {2400, 1080}, {1600, 720}, {1024, 768}, {854, 480}};
  const std::string stem = out.size() > 4 && out.compare(out.size() - 4, 4, ".png") == 0
                               ? out.substr(0, out.size() - 4)
                               : out;
  int worst = 0;
  for (auto [w, h] : SIZES) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string file = stem + "_" + size + ".png";
    std::vector<const char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--all-sizes") continue;
      if (a == "--size" || a == "--out") {
        ++i;
        continue;
      }
      args.push_back(argv[i]);
    }
    for (const char* a : {"--size", size.c_str(), "--out", file.c_str()}) args.push_back(a);
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      execv(argv[0], const_cast<char* const*>(args.data()));
      _exit(127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return 1;
    worst = std::max(worst, WEXITSTATUS(st));
  }
  return worst;
}

double ms_since(std::uint64_t t0) {
  return 1000.0 * double(SDL_GetPerformanceCounter() - t0) / double(SDL_GetPerformanceFrequency());
}

// Plays on for `frames` frames as App::frame would, timing each part.
void time_frames(eng::App& app, tavro::Race& race, tavro::Bots& bots, int frames) {
  const double dt = 1.0 / 60.0;
  std::vector<double> total;
  double game = 0, build = 0, draw = 0, tris = 0;
  for (int i = 0; i < frames; ++i) {
    const std::uint64_t t0 = SDL_GetPerformanceCounter();
    drive(race, bots, dt);
    app.scene().update(dt);
    const double t_game = ms_since(t0);
    app.renderer().build(app.scene());
    const double t_build = ms_since(t0);
    app.renderer().submit(app.scene().clear_color());
    SDL_RenderPresent(app.sdl_renderer());
    const double t_all = ms_since(t0);
    app.scene().end_frame();
    game += t_game, build += t_build - t_game, draw += t_all - t_build;
    tris += app.renderer().stats().triangles;
    total.push_back(t_all);
  }
  std::vector<double> sorted = total;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double t : total) sum += t;
  const double n = double(frames);
  std::printf(
      "frames %d on %s at %.0fx%.0f: mean %.2f ms, median %.2f ms, p95 %.2f ms, worst %.2f ms; "
      "game %.2f ms, "
      "batching %.2f ms, drawing %.2f ms; %.0f triangles\n",
      frames, app.renderer_name().c_str(), app.window_pixels().x, app.window_pixels().y, sum / n,
      sorted[std::size_t(0.5 * (n - 1))], sorted[std::size_t(0.95 * (n - 1))], sorted.back(),
      game / n, build / n, draw / n, tris / n);
}

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "race-shot")) return 0;
  std::optional<Args> args = parse(argc, argv);
  if (!args) return 2;
  if (args->all_sizes) return all_sizes(argc, argv, args->out);
  std::optional<cli::GamePicture> pic =
      cli::game_picture("race-shot", args->pixel_w(), args->pixel_h(), args->gl, args->ratio);
  if (!pic) return 1;
  std::unique_ptr<eng::App>& app = pic->app;
  if (args->sdl_raster) app->renderer().set_own_raster(false);
  tavro::Services svc;
  svc.app = app.get();
  svc.assets = pic->assets.get();
  tavro::UiKit kit(svc);
  eng::Gui gui(*app);
  gui.set_theme(&kit.theme());
  app->frame(0.0);  // settles the canvas size

  const bool bot_pilots = args->mode == tavro::RaceMode::SoloDeliver;
  const bool bot_delivers = args->mode == tavro::RaceMode::SoloPilot;
  auto setup = tavro::RaceSetup::make(args->mode, args->route, args->seed,
                                      bot_pilots ? "Redi-riv" : tavro::RaceSetup::PILOT,
                                      bot_delivers ? "Redi-riv" : tavro::RaceSetup::DELIVERER);
  if (!args->watch.empty()) {
    tavro::SavedRace saved = cli::read_saved_race(args->watch);
    if (!saved) {
      std::fprintf(stderr, "race-shot: cannot watch %s: %s\n", args->watch.c_str(),
                   saved.error.c_str());
      return 1;
    }
    args->mode = tavro::RaceMode::Watch;
    args->route = saved.record.route;
    args->seed = saved.record.seed;
    setup = tavro::RaceSetup::watch(std::move(saved.record), tavro::RaceSetup::PILOT,
                                    tavro::RaceSetup::DELIVERER);
  }
  if (!setup) {
    usage();
    return 2;
  }
  auto screen_owned = std::make_unique<tavro::RaceScreen>(svc, &gui);
  tavro::RaceScreen& screen = *screen_owned;
  auto race_owned = std::make_unique<tavro::Race>(setup->with_fx_seed(args->fx_seed_of_run()), svc,
                                                  std::move(screen_owned));
  tavro::Race& race = *race_owned;
  app->scene().root().add_child(std::move(race_owned));
  if (args->fast) race.watch_control(tavro::WatchControl::Speed2);

  tavro::Bots bots(args->seed + 1);
  const double dt = 1.0 / 60.0;
  double t = 0.0;
  const double limit = args->results ? 400.0 : args->at;
  while (t + 1e-9 < limit) {
    drive(race, bots, dt);
    // Only the last frames are drawn: the software renderer is slow, and no picture needs them.
    app->scene().update(dt);
    app->scene().end_frame();
    t += dt;
    if (args->results && screen.results() && screen.results()->alpha() >= 1.0f &&
        !screen.results()->counting())
      break;
  }
  eng::Vec2 canvas = app->canvas_size();
  if (args->aim && race.started() && !race.sim()->over) hold_aim(race, *screen.hud(), canvas);
  if (args->paused) race.open_pause();
  app->frame(0.0);
  app->frame(0.0);  // the pause overlay lays out on its first frame

  std::string err;
  if (!app->save_screenshot(args->out, &err)) {
    std::fprintf(stderr, "race-shot: cannot save %s: %s\n", args->out.c_str(), err.c_str());
    return 1;
  }
  const tavro::RaceSim& sim = *race.sim();
  if (!args->record.empty()) {
    if (!sim.over) {
      std::fprintf(stderr, "race-shot: the race is not over: no record saved\n");
      return 1;
    }
    std::ofstream rec(args->record, std::ios::binary | std::ios::trunc);
    rec << tavro::encode_saved_race(sim.record, sim.result()).dump() << "\n";
    if (!rec) {
      std::fprintf(stderr, "race-shot: cannot save %s\n", args->record.c_str());
      return 1;
    }
  }
  std::printf(
      "%s: %s route %d seed %lld at %.2f s: race t=%.2f x=%.0f score %d gifts %d "
      "delivered %zu over %s\n",
      args->out.c_str(), std::string(tavro::to_string(args->mode)).c_str(), args->route, args->seed,
      t, sim.t, sim.pos.x, sim.score, sim.gifts, sim.delivered.size(), sim.over ? "yes" : "no");
  if (args->frames > 0) time_frames(*app, race, bots, args->frames);
  return 0;
}
