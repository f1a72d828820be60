// The cost of one frame of the race world: the night route (glows, 26 houses, every item of the
// route built) with the sled halfway along it, gifts and snowballs in the air as the bots left
// them. "Build" is the per-frame work up to the batches (update_view, the scene's update with its
// emitters and turbo pads, the overlay and air redraw, the walk, culling and batching); "Raster"
// adds the software renderer drawing them at 1280 x 720.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/renderer.h"
#include "engine/scene.h"
#include "game/snow_layer.h"
#include "game/world_view.h"
#include "rules/bots.h"
#include "rules/race_sim.h"
#include "services/assets.h"

namespace {

struct World {
  std::unique_ptr<tavro::Assets> assets =
      tavro::Assets::open(tavro::Assets::build_tree_dir(), nullptr);
  eng::Scene scene;
  tavro::RaceSim sim{tavro::Route::create(2, 7)};
  tavro::WorldView* view = nullptr;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<eng::Renderer> renderer;
  tavro::Vec2 start;
  double t0 = 0.0;
  int frame = 0;

  int w = 1280, h = 720;

  World(int width = 1280, int height = 720) : w(width), h(height) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    tavro::Bots bots(7);
    const double dt = 1.0 / 60.0;
    while (!sim.over && sim.pos.x < sim.route().length / 2) {
      sim.pilot_in = bots.pilot_input(sim, dt);
      if (auto th = bots.deliverer_throw(sim, dt)) sim.throw_gift(th->from, th->to);
      sim.step(dt);
      sim.events.clear();
    }
    view = scene.root().add<tavro::WorldView>(assets.get());
    view->setup(sim);
    scene.root().add<tavro::SnowLayer>(sim.route().theme, view->fx().particle_seed());
    view->aim_on = true;
    view->aim_from = sim.pos;
    view->aim_to = sim.pos + tavro::Vec2{200, -150};
    start = sim.pos;
    t0 = sim.t;
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    renderer = std::make_unique<eng::Renderer>(sdl);
    for (int i = 0; i < 120; ++i) step();  // emitters, glyphs and caches warmed up
  }
  ~World() {
    renderer.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
  }

  // One frame: the sled runs on at base speed for ten seconds, then starts over.
  void step() {
    const double dt = 1.0 / 60.0;
    const int k = frame++ % 600;
    const tavro::Vec2 pos = start + tavro::Vec2{4.5 * k, 0};
    view->update_view(dt, t0 + k * dt, pos, sim.vel, sim.rot);
    scene.update(dt);
    renderer->build(scene, {float(w), float(h)});
  }
};

World& world() {
  static World w;
  return w;
}

void BM_WorldFrameBuild(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    w.step();
    w.scene.end_frame();
  }
  state.counters["batches"] = w.renderer->stats().batches;
  state.counters["items_drawn"] = w.renderer->stats().items_drawn;
  state.counters["triangles"] = w.renderer->stats().triangles;
}
BENCHMARK(BM_WorldFrameBuild)->Unit(benchmark::kMicrosecond);

void BM_WorldFrameRaster(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    w.step();
    w.renderer->submit(w.scene.clear_color());
    w.scene.end_frame();
  }
}
BENCHMARK(BM_WorldFrameRaster)->Unit(benchmark::kMicrosecond);

// The same with shapes kept out of the sprites' batches: the software renderer fills untextured
// triangles much faster than it samples a texture's white texel, so this shows what the sharing
// costs there (on a GPU it saves draw calls instead).
void BM_WorldFrameRasterUnshared(benchmark::State& state) {
  World& w = world();
  w.renderer->set_share_batches(false);
  for (auto _ : state) {
    w.step();
    w.renderer->submit(w.scene.clear_color());
    w.scene.end_frame();
  }
  state.counters["batches"] = w.renderer->stats().batches;
  w.renderer->set_share_batches(true);
}
BENCHMARK(BM_WorldFrameRasterUnshared)->Unit(benchmark::kMicrosecond);

// A frame drawn whole at each window size, by the engine's rasteriser (0) or SDL's (1), with the
// triangles it took: the figure the phones' browsers pay for, every vertex streamed each frame.
void BM_WorldFrameBySize(benchmark::State& state) {
  static World small(1280, 720), wide(2400, 1080);
  World& w = state.range(0) == 0 ? small : wide;
  w.renderer->set_own_raster(state.range(1) == 0);
  for (auto _ : state) {
    w.step();
    w.renderer->submit(w.scene.clear_color());
    w.scene.end_frame();
  }
  state.counters["triangles"] = w.renderer->stats().triangles;
  w.renderer->set_own_raster(true);
}
BENCHMARK(BM_WorldFrameBySize)
    ->ArgNames({"wide", "sdl"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
