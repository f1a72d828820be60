// world-shot: builds a route and its race, lets "Redi-riv" play both seats in fixed 1/60 s steps up
// to a race time, feeding every event to the world view and updating it each step as a frame
// would, then saves the world with its falling snow as a PNG. Runs headless (software renderer).
//
//   world-shot --route 2 --seed 7 --at 42.5 --size 1280x720 --out night.png --aim
//
// --pending draws the houses in view that wait for a gift as an online deliverer's device shows
// one whose gift has landed there before the pilot's device has counted it.
//
// --fx-seed F fixes the chance of the snow, smoke and effects (fresh each run otherwise), so the
// same options and F give the same picture.
//
// --events also lists every event with its race time (a crash with what was hit, a delivery with
// its points, combo and a mid-air mark, any gifts lost), to find the moments worth a picture.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli_options.h"
#include "engine/app.h"
#include "game/snow_layer.h"
#include "game/world_view.h"
#include "game_assets.h"
#include "headless_app.h"
#include "rules/bots.h"
#include "rules/race_sim.h"
#include "rules/route.h"
#include "tavro_version.h"

namespace {

struct Args : cli::RaceMoment {
  Args() { out = "world.png"; }
  bool aim = false;
  bool events = false;
  bool pending = false;
};

void usage() {
  std::fprintf(stderr,
               "usage: world-shot --route N --seed S --at SECONDS [--size WxH] [--out FILE.png] "
               "[--aim] [--events] [--pending] [--fx-seed F] [--scale R]\n"
               "  N: 0 to %d; S: a positive integer; SECONDS: race time, 0 to 200;\n"
               "  WxH: 64x64 to 4096x4096 (default 1280x720); FILE.png: default world.png;\n"
               "  F: the seed of the snow, smoke and effects, 0 or more (default: a fresh one)\n"
               "  R: the device pixel ratio, 1 to 4: WxH in CSS pixels, the picture W*R x H*R\n",
               tavro::Route::COUNT - 1);
}

std::optional<Args> parse(int argc, char** argv) {
  Args a;
  cli::Options o;
  cli::race_moment_options(o, a);
  o.flag("--aim", a.aim).flag("--events", a.events).flag("--pending", a.pending);
  if (o.parse(argc, argv) && o.given("--route") && o.given("--seed") && o.given("--at")) return a;
  usage();
  return std::nullopt;
}

void print_event(double t, const tavro::SimEvent& e) {
  std::printf("%7.2f %.*s", t, int(tavro::event_kind_name(e.k).size()),
              tavro::event_kind_name(e.k).data());
  if (e.k == tavro::EventKind::Crash) {
    std::string_view kind = tavro::obstacle_kind_name(e.kind);
    std::printf(" %.*s", int(kind.size()), kind.data());
  }
  if (e.k == tavro::EventKind::Deliver)
    std::printf(" pts %d combo %d%s", e.pts, e.combo, e.air ? " air" : "");
  if (e.lost > 0) std::printf(" lost %d", e.lost);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "world-shot")) return 0;
  std::optional<Args> args = parse(argc, argv);
  if (!args) return 2;
  std::optional<cli::GamePicture> pic =
      cli::game_picture("world-shot", args->pixel_w(), args->pixel_h(), false, args->ratio);
  if (!pic) return 1;
  std::unique_ptr<eng::App>& app = pic->app;
  app->frame(0.0);  // settles the canvas size

  tavro::RaceSim sim(tavro::Route::create(args->route, args->seed));
  tavro::Bots bots(args->seed);
  auto* view = app->scene().root().add<tavro::WorldView>(pic->assets.get(), args->fx_seed_of_run());
  view->setup(sim);
  view->build_all();
  app->scene().root().add<tavro::SnowLayer>(sim.route().theme, view->fx().particle_seed());

  const double dt = 1.0 / 60.0;
  const int steps = int(std::lround(args->at / dt));
  auto aim = [&] {
    if (!args->aim) return;
    const tavro::House* best = nullptr;
    double bd = 1e18;
    for (const auto& h : sim.route().houses) {
      if (sim.delivered.count(h.id) || h.chim.x < sim.pos.x - 100) continue;
      double d = h.chim.distance_to(sim.pos);
      if (d < bd) bd = d, best = &h;
    }
    view->aim_on = best != nullptr;
    view->aim_from = sim.pos;
    if (best) {
      tavro::Vec2 d = best->chim - sim.pos;
      double len = d.length();
      if (len > tavro::RaceSim::RANGE) d = d * (tavro::RaceSim::RANGE / len);
      view->aim_to = sim.pos + d;
    }
    view->aim_ok = sim.gifts > 0;
  };
  for (int i = 0; i < steps && !sim.over; ++i) {
    sim.pilot_in = bots.pilot_input(sim, dt);
    if (auto th = bots.deliverer_throw(sim, dt)) sim.throw_gift(th->from, th->to);
    sim.step(dt);
    for (const auto& e : sim.events) {
      view->on_event(e);
      if (args->events) print_event(sim.t, e);
    }
    sim.events.clear();
    aim();
    view->update_view(dt, sim.t, sim.pos, sim.vel, sim.rot);
    app->scene().update(dt);
    app->scene().end_frame();
  }
  if (args->pending) {
    const auto [lo, hi] = view->visible_x();
    std::map<int, int> pending;
    for (const auto& h : sim.route().houses)
      if (h.chim.x >= lo && h.chim.x <= hi && !sim.delivered.count(h.id)) pending[h.id] = h.id;
    view->set_pending(std::move(pending));
  }
  if (steps == 0 || args->pending) {
    aim();
    view->update_view(dt, sim.t, sim.pos, sim.vel, sim.rot);
    app->scene().update(dt);
  }
  std::string err;
  if (!app->save_screenshot(args->out, &err)) {
    std::fprintf(stderr, "world-shot: cannot save %s: %s\n", args->out.c_str(), err.c_str());
    return 1;
  }
  std::printf("%s: route %d seed %lld t=%.2f x=%.0f score %d gifts %d delivered %zu\n",
              args->out.c_str(), args->route, args->seed, sim.t, sim.pos.x, sim.score, sim.gifts,
              sim.delivered.size());
  return 0;
}
