#pragma once
// The records the simulation keeps and hands out: gifts and snowballs in the air, the race's
// counters, the result of a race and the condensed snapshot the online host streams. Plain values,
// copied freely; the JSON codec lives in the rules_json library.

#include <array>
#include <cstddef>
#include <string_view>

#include "rules/vec2.h"

namespace tavro {

struct GiftFlight {
  int id = 0;
  Vec2 from;
  Vec2 to;  // at most 410 from `from`
  double t0 = 0.0;
  double T = 0.0;
  bool air = false;  // the sled was airborne at the throw
  double tl = 0.0;   // race time at which the target chimney's smoke is judged
};

struct Snowball {
  int id = 0;
  Vec2 from;
  Vec2 to;
  double t0 = 0.0;
  double T = 0.95;
};

// The twelve counters of a race, in their fixed order.
struct SimStats {
  int deliveries = 0;
  int throws = 0;
  int misses = 0;
  int burned = 0;
  int crashes = 0;
  int splashes = 0;
  int penguins = 0;
  int aerial = 0;
  int goblins = 0;
  int depots = 0;
  int best_combo = 0;
  int hats = 0;

  static constexpr std::array<std::string_view, 12> KEYS = {
      "deliveries", "throws", "misses",  "burned", "crashes",    "splashes",
      "penguins",   "aerial", "goblins", "depots", "best_combo", "hats"};
  // The counter of KEYS[i], for code that walks them by name (codecs, tools).
  int& at(size_t i);
  int at(size_t i) const;
  bool operator==(const SimStats&) const = default;
};

inline constexpr std::array<int SimStats::*, 12> SIM_STAT_MEMBERS = {
    &SimStats::deliveries, &SimStats::throws,   &SimStats::misses,     &SimStats::burned,
    &SimStats::crashes,    &SimStats::splashes, &SimStats::penguins,   &SimStats::aerial,
    &SimStats::goblins,    &SimStats::depots,   &SimStats::best_combo, &SimStats::hats};
inline int& SimStats::at(size_t i) {
  return this->*SIM_STAT_MEMBERS[i];
}
inline int SimStats::at(size_t i) const {
  return this->*SIM_STAT_MEMBERS[i];
}

struct RaceResult {
  int route = 0;
  int score = 0;  // time bonus included
  int stars = 0;
  bool finished = false;
  int bonus = 0;
  int houses = 0;
  double time = 0.0;  // min(t, 180) rounded to 0.1; a finish includes the 1.4 s run-out
  SimStats stats;
  bool operator==(const RaceResult&) const = default;
};

// The sled's state as the host streams it, each value rounded (see RaceSim::snapshot).
struct SimSnapshot {
  double t = 0.0;
  double x = 0.0;
  double y = 0.0;
  double vx = 0.0;
  double vy = 0.0;
  double r = 0.0;
  double a = 0.0;
  double st = 0.0;
  double sp = 0.0;
  int g = 0;
  int s = 0;
  int c = 0;
  bool operator==(const SimSnapshot&) const = default;
};

}  // namespace tavro
