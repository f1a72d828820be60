#pragma once
// A world view on a real route and simulation, in a scene of its own, with no window.

#include <cstdint>
#include <memory>

#include "engine/scene.h"
#include "game/world_view.h"
#include "rules/race_sim.h"
#include "rules/route.h"
#include "support/test_assets.h"

namespace tavro {

struct WorldFixture {
  eng::Scene scene;
  std::unique_ptr<RaceSim> sim;
  WorldView* view = nullptr;

  explicit WorldFixture(int route, int64_t seed = 5, std::uint64_t fx_seed = 1) {
    sim = std::make_unique<RaceSim>(Route::create(route, seed));
    view = scene.root().add<WorldView>(&testing::test_assets(), fx_seed);
    view->setup(*sim);
    view->build_all();
  }
  // One frame with the sled at `pos`, as the race would run it.
  void frame(Vec2 pos, double t = 0.0, double dt = 1.0 / 60.0) {
    sim->pos = pos;
    view->update_view(dt, t, pos, sim->vel, sim->rot);
    scene.update(dt);
    scene.end_frame();
  }
  const Route& route() const { return sim->route(); }
};

}  // namespace tavro
