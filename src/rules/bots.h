#pragma once
// "Redi-riv", the bot that plays either role: a pilot that picks a lane every 0.12 s, weighing the
// lane it wants (the next house's side, a depot when gifts run low) against the obstacles and holes
// ahead, and a deliverer that throws at the nearest chimney in reach (or, with none, sometimes at a
// goblin) with a human-sized aiming error. The bot sees only what the simulation holds and acts
// only through its results.
//
// The pilot draws nothing; the deliverer draws from the bots' own generator, in a fixed order per
// call (smoke wait, goblin picks, cool-down, aiming error x then y). Bots run only on the device
// that owns the simulation, so their draws never need to match another device's.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "rules/race_sim.h"
#include "rules/rng.h"
#include "rules/vec2.h"
#include "rules/x_window.h"

namespace tavro {

struct BotThrow {
  Vec2 from;
  Vec2 to;
};

class Bots {
 public:
  explicit Bots(int64_t seed) : rng(static_cast<uint64_t>(seed)) {}

  // The pilot vector (throttle, steering), each in -1 .. 1, for the next step.
  Vec2 pilot_input(const RaceSim& sim, double dt);
  // A throw to pass to RaceSim::throw_gift, or nothing this time.
  std::optional<BotThrow> deliverer_throw(const RaceSim& sim, double dt);

  Rng rng;

 private:
  // What makes a lane dangerous over the next 430 units: every obstacle and hole ahead, with the
  // y it will be at when the sled gets there, the half-width of the band it blocks and its weight.
  struct Blocker {
    double y;
    double band;
    double weight;
  };
  void _gather_blockers(const RaceSim& sim);
  // How dangerous the lane at y is over the next 430 units, from the blockers last gathered
  // (gathered once per lane choice: they do not depend on the lane).
  double _danger(double y) const;

  double _cd = 1.0;
  double _lane = 0.0;
  double _lane_t = 0.0;
  std::map<int, double> _targeted;  // house id -> time before which it is not aimed at again
  std::vector<Blocker> _blockers;   // scratch, reused between lane choices
  struct LaneKey {
    int route = -1;
    int64_t seed = 0;
    int house = -1;
    bool operator==(const LaneKey&) const = default;
  };
  LaneKey _house_lane_key;  // the house whose lane _house_lane_y holds
  double _house_lane_y = 0.0;
  // Where each list was last looked at (see XCursor).
  struct {
    XCursor lane_houses, throw_houses, obstacles, holes;
  } _near;
};

}  // namespace tavro
