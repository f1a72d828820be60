#pragma once
// A race driven the way people drive, for the record's tests and size figures: the bots decide
// where to go and what to aim at, and a person's hands carry it out badly. The thumb follows the
// wish late (a tenth of a second) and never holds still; now and then the player takes the
// keyboard for a few seconds (full left, right or nothing); throws aim wider than the bot's, some
// come in bursts the cool-down refuses, and some arrive as an online partner's would, from a few
// units off the sled, with a landing time and a flight id of their own.

#include <cmath>
#include <cstdint>
#include <vector>

#include "rules/bots.h"
#include "rules/race_sim.h"
#include "rules/rng.h"
#include "rules/route.h"

namespace tavro::testing {

class NoisyRace {
 public:
  static constexpr double STEP = 1.0 / 60.0;
  NoisyRace(int route, int64_t seed)
      : sim(Route::create(route, seed)), _bots(seed), _rng(static_cast<uint64_t>(seed) * 7919u) {}

  void step() {
    const Vec2 wish = _bots.pilot_input(sim, STEP);
    _keys_t -= STEP;
    if (_keys_t <= 0.0) {
      _keys = _rng.randf() < 0.25;
      _keys_t = _rng.range(1.5, 6.0);
    }
    if (_keys) {
      auto key = [](double v) { return v > 0.3 ? 1.0 : (v < -0.3 ? -1.0 : 0.0); };
      _stick = {key(wish.x), key(wish.y)};
    } else {
      const double k = 1.0 - std::exp(-STEP / 0.1);
      _stick = {_stick.x + (wish.x - _stick.x) * k, _stick.y + (wish.y - _stick.y) * k};
    }
    const Vec2 jitter = _keys ? Vec2{} : Vec2{_rng.normal(0, 0.03), _rng.normal(0, 0.03)};
    sim.pilot_in = _stick + jitter;
    if (auto th = _bots.deliverer_throw(sim, STEP)) {
      const Vec2 to = th->to + Vec2{_rng.normal(0, 14), _rng.normal(0, 14)};
      if (_rng.randf() < 0.3) {
        const Vec2 from = sim.pos + Vec2{_rng.range(-6, 6), _rng.range(-6, 6)};
        const double tl =
            sim.t + RaceSim::flight_time(from.distance_to(to)) + _rng.range(-0.1, 0.1);
        sim.throw_gift(from, to, tl, ++_fid);
      } else {
        sim.throw_gift(sim.pos, to);
      }
    }
    if (_rng.randf() < 0.01) sim.throw_gift(sim.pos, sim.pos + Vec2{200.0, -90.0});
    sim.step(STEP);
    log.insert(log.end(), sim.events.begin(), sim.events.end());
    sim.events.clear();
  }
  void run() {
    while (!sim.over) step();
  }

  RaceSim sim;
  std::vector<SimEvent> log;  // every event, in order

 private:
  Bots _bots;
  Rng _rng;
  Vec2 _stick;
  bool _keys = false;
  double _keys_t = 0.0;
  int _fid = 100000;
};

}  // namespace tavro::testing
