#pragma once
// A whole race with "Redi-riv" in both seats, run as the race loop runs one: fixed steps of 1/60 s,
// and in each the pilot bot's input, then the deliverer bot's throw, then the step, then the drain
// of the events. The balance simulator and the benchmarks use it; it draws nothing on screen.

#include <cstdint>
#include <functional>

#include "rules/bots.h"
#include "rules/race_sim.h"

namespace tavro {

class BotRace {
 public:
  static constexpr double STEP = 1.0 / 60.0;
  // The route and both bots are seeded with `seed`, as in a solo race; a race clock shorter
  // than the rules' own makes a short race (tests that report one at once).
  BotRace(int64_t route_id, int64_t seed, double time_limit = RaceSim::TIME_LIMIT);

  // One fixed step; the drained events go to `on_event` when it is set.
  void step();
  // Steps until the race is over and returns its result.
  RaceResult run();

  const RaceSim& sim() const { return _sim; }
  std::function<void(const SimEvent&)> on_event;

 private:
  RaceSim _sim;
  Bots _bots;
};

}  // namespace tavro
