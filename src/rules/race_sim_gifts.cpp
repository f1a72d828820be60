// RaceSim, the deliverer's half: throws, flights and what a gift hits, the goblins' snowballs, and
// the replay of the host's events on the online mirror.

#include <algorithm>
#include <cmath>

#include "rules/race_sim.h"
#include "rules/same_bits.h"

namespace tavro {

namespace {
// A hair of tolerance so that a throw exactly COOLDOWN after the last one is not refused by the
// rounding of the accumulated clock.
constexpr double TIME_EPS = 1e-9;
constexpr double THROW_LIMIT = RaceSim::RANGE + 30.0;
}  // namespace

bool RaceSim::can_throw() const {
  return gifts > 0 && !over && _running() && t - _last_throw >= COOLDOWN - TIME_EPS &&
         splash <= 0.0;
}

bool RaceSim::throw_gift(Vec2 from, Vec2 to, double tl, int fid) {
  if (!can_throw()) return false;
  // Throws may come off the network: a point or time that is not a number would give a flight that
  // never lands and a gift that silently vanishes, so such a throw is refused.
  if (!from.is_finite() || !to.is_finite() || !std::isfinite(tl)) return false;
  const bool at_sled = same_bits<uint64_t>(from) == same_bits<uint64_t>(pos);
  record.throws.push_back({static_cast<int>(record.pilot.size()), at_sled, at_sled ? Vec2{} : from,
                           to, tl, fid < 0 ? -1 : fid});
  const double d = from.distance_to(to);
  if (d > THROW_LIMIT) to = from + (to - from) * (THROW_LIMIT / d);
  const double T = flight_time(from.distance_to(to));
  gifts -= 1;
  stats.throws += 1;
  _last_throw = t;
  if (fid < 0) fid = ++_gid;
  const double judged = tl <= 0.0 ? t + T : std::clamp(tl, t - 0.6, t + T + 0.2);
  flights.push_back({fid, from, to, t, T, air > 0.0, judged});
  SimEvent e{EventKind::Throw};
  e.id = fid;
  e.from = from;
  e.to = to;
  e.T = T;
  _ev(e);
  return true;
}

const House* RaceSim::target_house(Vec2 p) const {
  for (const House& h : _route->houses) {
    if (delivered.contains(h.id) || std::abs(double(h.chim.x) - p.x) > 60.0) continue;
    const double reach = h.kind == HouseKind::Star ? 25.0 : 30.0;
    if (h.chim.distance_to(p) < reach) return &h;
  }
  return nullptr;
}

void RaceSim::_update_flights() {
  // Resolved one by one in throw order, each seeing what the ones before it changed.
  for (size_t i = 0; i < flights.size();) {
    if (t >= flights[i].t0 + flights[i].T) {
      const GiftFlight f = flights[i];
      flights.erase(flights.begin() + static_cast<std::ptrdiff_t>(i));
      _resolve(f);
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < balls.size();) {
    if (t >= balls[i].t0 + balls[i].T) {
      const Snowball b = balls[i];
      balls.erase(balls.begin() + static_cast<std::ptrdiff_t>(i));
      _resolve_ball(b);
    } else {
      ++i;
    }
  }
}

void RaceSim::_resolve(const GiftFlight& f) {
  if (const House* h = target_house(f.to)) {
    SimEvent e{EventKind::Burn};
    e.id = f.id;
    e.h = h->id;
    e.pos = h->chim;
    if (Route::smoke_on(*h, f.tl)) {
      combo = 0;
      stats.burned += 1;
      _ev(e);
      return;
    }
    delivered.insert(h->id);
    combo += 1;
    stats.best_combo = std::max(stats.best_combo, combo);
    const bool star = h->kind == HouseKind::Star;
    int pts = (star ? 250 : 100) + 20 * std::min(combo - 1, 5);
    if (f.air) {
      pts = pts * 3 / 2;
      stats.aerial += 1;
    }
    score += pts;
    stats.deliveries += 1;
    e.k = EventKind::Deliver;
    e.pts = pts;
    e.combo = combo;
    e.air = f.air;
    e.star = star;
    _ev(e);
    return;
  }

  for (const Goblin& g : _route->goblins) {
    if (used.contains(g.id) || (g.pos + Vec2{0.0, -30.0}).distance_to(f.to) >= 46.0) continue;
    used.insert(g.id);
    score += 50;
    stats.goblins += 1;
    SimEvent e{EventKind::GoblinKo};
    e.id = f.id;
    e.g = g.id;
    e.pos = g.pos;
    _ev(e);
    return;
  }

  combo = 0;
  stats.misses += 1;
  for (const Obstacle& o : _route->obstacles) {
    if (o.kind != ObstacleKind::Snowman || used.contains(o.id)) continue;
    if ((o.pos + Vec2{0.0, -40.0}).distance_to(f.to) >= 40.0) continue;
    used.insert(o.id);
    stats.hats += 1;
    SimEvent e{EventKind::Hat};
    e.id = f.id;
    e.o = o.id;
    e.pos = o.pos;
    _ev(e);
    return;
  }
  SimEvent e{EventKind::Miss};
  e.id = f.id;
  e.pos = f.to;
  _ev(e);
}

void RaceSim::_resolve_ball(const Snowball& b) {
  const bool hit = air <= 0.0 && splash <= 0.0 && invuln <= 0.0 && pos.distance_to(b.to) < 46.0;
  if (!hit) {
    SimEvent e{EventKind::BallMiss};
    e.id = b.id;
    e.pos = b.to;
    _ev(e);
    return;
  }
  stun = 0.6;
  vel.x = static_cast<float>(vel.x * 0.6);
  invuln = 1.0;
  combo = 0;
  const int lost = gifts > 0 ? 1 : 0;
  gifts -= lost;
  SimEvent e{EventKind::BallHit};
  e.id = b.id;
  e.pos = pos;
  e.lost = lost;
  _ev(e);
}

void RaceSim::_update_goblins(double dt) {
  if (!_running()) return;
  for (size_t i = 0; i < _route->goblins.size(); ++i) {
    const Goblin& g = _route->goblins[i];
    // Active from 650 before the sled reaches it until the sled is 160 past it.
    const double dx = double(g.pos.x) - pos.x;
    if (dx < -160.0 || dx > 650.0 || used.contains(g.id)) continue;
    double& cd = _goblin_cd[i];
    cd -= dt;
    if (cd > 0.0) continue;
    cd = _rng.range(2.2, 3.0);
    const double ox = _rng.range(-30.0, 30.0);
    const double oy = _rng.range(-30.0, 30.0);
    // Where the sled will be in 0.95 s, the snowball's flight, if it keeps its velocity.
    const Vec2 aim = pos + vel * 0.95 + Vec2{ox, oy};
    const Snowball b{++_gid, g.pos + Vec2{0.0, -50.0}, aim, t, 0.95};
    balls.push_back(b);
    SimEvent e{EventKind::Ball};
    e.id = b.id;
    e.from = b.from;
    e.to = b.to;
    e.T = b.T;
    _ev(e);
  }
}

void RaceSim::_drop_flight(int fid) {
  auto it = std::find_if(flights.begin(), flights.end(), [fid](auto& f) { return f.id == fid; });
  if (it != flights.end()) flights.erase(it);
}

void RaceSim::apply_event(const SimEvent& e) {
  switch (e.k) {
    case EventKind::Deliver:
      delivered.insert(e.h);
      _drop_flight(e.id);
      break;
    case EventKind::Burn:
    case EventKind::Miss:
    case EventKind::NoGift:
      _drop_flight(e.id);
      break;
    case EventKind::GoblinKo:
      _drop_flight(e.id);
      used.insert(e.g);
      break;
    case EventKind::Hat:
      _drop_flight(e.id);
      used.insert(e.o);
      break;
    case EventKind::Depot:
      used.insert(e.id);
      break;
    case EventKind::Crash:
      if (e.kind == ObstacleKind::Penguin) used.insert(e.id);
      break;
    case EventKind::Ball:
      balls.push_back({e.id, e.from, e.to, t, e.T});
      break;
    case EventKind::BallHit:
    case EventKind::BallMiss: {
      auto it = std::find_if(balls.begin(), balls.end(), [&](auto& b) { return b.id == e.id; });
      if (it != balls.end()) balls.erase(it);
      break;
    }
    case EventKind::Throw: {
      // The guest's own prediction already stands for this flight; keep drawing it as it was.
      const bool known =
          std::any_of(flights.begin(), flights.end(), [&](auto& f) { return f.id == e.id; });
      if (!known) flights.push_back({e.id, e.from, e.to, t, e.T, false, t + e.T});
      break;
    }
    case EventKind::End:
      over = true;
      break;
    default:
      break;
  }
}

void RaceSim::mirror_tick(double dt) {
  t += dt;
  std::erase_if(flights, [this](const GiftFlight& f) { return t > f.t0 + f.T + 1.5; });
  std::erase_if(balls, [this](const Snowball& b) { return t > b.t0 + b.T + 1.5; });
}

}  // namespace tavro
