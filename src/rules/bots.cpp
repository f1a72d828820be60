#include "rules/bots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rules/x_window.h"

namespace tavro {

namespace {
constexpr double NO_LIMIT = std::numeric_limits<double>::infinity();
}  // namespace

Vec2 Bots::pilot_input(const RaceSim& sim, double dt) {
  const Route& route = sim.route();
  const Vec2 p = sim.pos;
  // The lane the pilot wishes for: by default the road 260 ahead, but the next house still waiting
  // for its gift takes the lane 70 inside the edge on its side. The default is only worked out
  // when no house claims the lane, and a house's lane is remembered, since the road's shape is
  // costly and the same house is looked at for many steps in a row.
  std::optional<double> want;
  double throttle = 0.25;
  for (const House& h : _near.lane_houses.window(route.houses, p.x - 80.0, NO_LIMIT)) {
    const double hx = h.chim.x;
    if (hx < p.x - 80.0 || sim.delivered.contains(h.id)) continue;
    if (hx > p.x + 950.0) break;
    // Keyed by route as well: the autoplay driver keeps one Bots for race after race.
    const LaneKey key{route.id, route.seed, h.id};
    if (_house_lane_key != key) {
      _house_lane_key = key;
      _house_lane_y = route.center(hx) + h.side * (route.half_w(hx) - 70.0);
    }
    want = _house_lane_y;
    throttle = hx - p.x < 420.0 ? -0.45 : 0.0;
    break;
  }
  double want_y = want ? *want : route.center(p.x + 260.0);

  if (sim.gifts <= 3) {
    for (const Depot& d : route.depots) {
      if (sim.used.contains(d.id) || d.pos.x < p.x) continue;
      if (d.pos.x < p.x + 1100.0) {
        want_y = d.pos.y;
        throttle = 0.3;
      }
      break;
    }
  }

  _lane_t -= dt;
  if (_lane_t <= 0.0) {
    _lane_t = 0.12;
    const double c = route.center(p.x + 200.0);
    const double hw = route.half_w(p.x + 200.0) - 45.0;
    double best = 0.0;
    double best_score = 0.0;
    bool any = false;
    _gather_blockers(sim);
    for (int i = 0;; ++i) {
      const double y = c - hw + 24.0 * i;
      if (y > c + hw) break;
      const double s = -std::abs(y - want_y) - 0.25 * std::abs(y - _lane) - _danger(y);
      if (!any || s > best_score) {
        best = y;
        best_score = s;
        any = true;
      }
    }
    if (any) _lane = best;
  }

  const double steer = std::clamp((_lane - p.y) / 90.0 - sim.vel.y / 420.0, -1.0, 1.0);
  return {throttle, steer};
}

void Bots::_gather_blockers(const RaceSim& sim) {
  const Route& route = sim.route();
  const Vec2 p = sim.pos;
  const double vx = std::max(double(sim.vel.x), 120.0);
  _blockers.clear();
  // Obstacles first, then holes, each in list order: the sum keeps the order of the full scan.
  for (const Obstacle& o : _near.obstacles.window(route.obstacles, p.x - 21.0, p.x + 431.0)) {
    const double ahead = double(o.pos.x) - p.x;
    if (ahead < -20.0 || ahead > 430.0 || sim.used.contains(o.id)) continue;
    double oy = o.pos.y;
    // A penguin is weighed where it will be when the sled gets there.
    if (o.kind == ObstacleKind::Penguin) oy = route.penguin_pos(o, sim.t + ahead / vx).y;
    const double margin = o.kind == ObstacleKind::Log ? 50.0 : 26.0;
    _blockers.push_back({oy, o.r + RaceSim::SLED_R + margin, 2600.0 * (1.25 - ahead / 500.0)});
  }
  for (const Hole& h : _near.holes.window(route.holes, p.x - 21.0, p.x + 431.0)) {
    const double ahead = double(h.pos.x) - p.x;
    if (ahead < -20.0 || ahead > 430.0) continue;
    _blockers.push_back({h.pos.y, h.r + RaceSim::SLED_R + 18.0, 3000.0 * (1.25 - ahead / 500.0)});
  }
}

double Bots::_danger(double y) const {
  double d = 0.0;
  for (const Blocker& b : _blockers) {
    if (std::abs(y - b.y) < b.band) d += b.weight;
  }
  return d;
}

std::optional<BotThrow> Bots::deliverer_throw(const RaceSim& sim, double dt) {
  _cd -= dt;
  if (_cd > 0.0 || !sim.can_throw()) return std::nullopt;
  const Route& route = sim.route();
  const Vec2 p = sim.pos;

  const House* house = nullptr;
  double bd = 0.0;
  // Only chimneys within 0.92 RANGE can be chosen, and a chimney stands left of its house's x.
  for (const House& h : _near.throw_houses.window(route.houses, p.x - RaceSim::RANGE, NO_LIMIT)) {
    if (sim.delivered.contains(h.id)) continue;
    auto it = _targeted.find(h.id);
    if ((it == _targeted.end() ? -9.0 : it->second) > sim.t) continue;
    if (h.chim.x > p.x + RaceSim::RANGE) break;
    const double dist = h.chim.distance_to(p);
    if (dist < 0.92 * RaceSim::RANGE && h.chim.x > p.x - 120.0 && (!house || dist < bd)) {
      house = &h;
      bd = dist;
    }
  }

  std::optional<Vec2> target;
  if (house) {
    const double T = RaceSim::flight_time(bd);
    if (Route::smoke_on(*house, sim.t + T) && rng.randf() < 0.85) {
      _cd = 0.15;  // wait for the smoke to clear
      return std::nullopt;
    }
    target = house->chim;
    _targeted[house->id] = sim.t + T + 0.3;
  } else {
    for (const Goblin& g : route.goblins) {
      if (sim.used.contains(g.id)) continue;
      const Vec2 head = g.pos + Vec2{0.0, -30.0};
      if (head.distance_to(p) < 0.9 * RaceSim::RANGE && rng.randf() < 0.5) {
        target = head;
        break;
      }
    }
  }
  if (!target) {
    _cd = 0.1;
    return std::nullopt;
  }
  _cd = rng.range(0.45, 0.9);
  const double ex = rng.normal(0.0, 13.0);
  const double ey = rng.normal(0.0, 13.0);
  return BotThrow{p, *target + Vec2{ex, ey}};
}

}  // namespace tavro
