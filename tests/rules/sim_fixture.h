#pragma once
// Hand-made tracks for the simulation's tests: a generated route emptied of its items, on whose
// straight, 225-wide start (x below 600, centre line y = 0) each test places what it needs.

#include <vector>

#include "rules/race_sim.h"
#include "rules/route.h"

namespace tavro::testing {

constexpr double DT = 1.0 / 60.0;

inline Route bare_route(int id = 0, bool keep_houses = false) {
  Route r = Route::create(id, 1);
  r.obstacles.clear();
  r.holes.clear();
  r.ramps.clear();
  r.turbos.clear();
  r.depots.clear();
  r.goblins.clear();
  if (!keep_houses) r.houses.clear();
  return r;
}

inline Obstacle obstacle(int id, ObstacleKind kind, Vec2 pos) {
  Obstacle o;
  o.id = id;
  o.kind = kind;
  o.pos = pos;
  o.r = obstacle_radius(kind);
  o.x = pos.x;
  if (kind == ObstacleKind::Penguin) {
    // Walking across the full width of the bare straight start, as a generated penguin would.
    o.lane_y = pos.y;
    o.reach = Route::DEFS[0].hw[0] - 46.0;
  }
  return o;
}

inline House house(int id, Vec2 chim, HouseKind kind = HouseKind::Normal) {
  House h;
  h.id = id;
  h.x = chim.x + 20.0;
  h.side = -1;
  h.base = chim + Vec2{20.0, 150.0};
  h.chim = chim;
  h.kind = kind;
  return h;
}

// Steps for `secs` seconds (or until the race is over), keeping every event.
inline std::vector<SimEvent> run(RaceSim& sim, double secs) {
  std::vector<SimEvent> log;
  const int steps = static_cast<int>(secs * 60.0 + 0.5);
  for (int i = 0; i < steps && !sim.over; ++i) {
    sim.step(DT);
    log.insert(log.end(), sim.events.begin(), sim.events.end());
    sim.events.clear();
  }
  return log;
}

inline std::vector<EventKind> kinds(const std::vector<SimEvent>& log) {
  std::vector<EventKind> k;
  for (auto& e : log) k.push_back(e.k);
  return k;
}

inline int count(const std::vector<SimEvent>& log, EventKind k) {
  int n = 0;
  for (auto& e : log) n += e.k == k ? 1 : 0;
  return n;
}

}  // namespace tavro::testing
