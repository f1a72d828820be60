/*
 * Advances one race in fixed order: step() writes down the input, moves the clock and the sled,
 * lands gifts and snowballs, lets goblins throw, then tests for the end. The phases talk through
 * shared countdown timers (stun, invuln, air, splash, turbo) and report through events. _end_t is
 * negative while the race runs; setting it starts the run-out, and a later step sets over.
 * Everything derives from the route, the seed and the inputs, so the order of the phases is part
 * of the result.
 */
#include "rules/race_sim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rules/x_window.h"
#include "rules/xmath.h"

namespace tavro {

namespace {
constexpr double PI = std::numbers::pi;

double move_toward(double v, double target, double d) {
  if (std::abs(target - v) <= d) return target;
  return v + (target > v ? d : -d);
}

int sign_of(double v) {
  return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

// The signed angle from a to b, in [-pi, pi).
double angle_diff(double a, double b) {
  // The remainder can be negative, hence the lift by a full turn. From 3 to -3 it is -2.86, lifted
  // to 3.43, giving 0.28: the short way round.
  double d = xm::fmod(b - a + PI, 2.0 * PI);
  if (d < 0.0) d += 2.0 * PI;
  return d - PI;
}

// v rounded to 1/k: dividing by k gives the double nearest the decimal value.
double round_to(double v, double k) {
  return std::round(v * k) / k;
}
}  // namespace

RaceSim::RaceSim(Route route) : _route(std::make_shared<const Route>(std::move(route))) {
  const double x0 = Route::START_X - 300.0;
  pos = {x0, _route->center(x0)};
  // A goblin's cooldown counts down only while the sled is in its range, so its first snowball
  // comes about 1 s after that.
  _goblin_cd.assign(_route->goblins.size(), 1.0);
  _rng.seed(static_cast<uint64_t>(_route->seed) + 99u);
  record.route = _route->id;
  record.seed = _route->seed;
}

double RaceSim::time_left() const {
  return std::max(0.0, time_limit - t);
}

double RaceSim::progress() const {
  // The sled starts 300 units before START_X, so the raw ratio begins below zero.
  return std::clamp((pos.x - Route::START_X) / (_route->length - Route::START_X), 0.0, 1.0);
}

double RaceSim::air_z() const {
  if (air <= 0.0) return 0.0;
  // air counts down, so the arc starts at 0, peaks at 70 when half of AIR_TIME is left and returns
  // to 0.
  return 70.0 * xm::sin(PI * (1.0 - air / AIR_TIME));
}

int RaceSim::stars() const {
  // The floor of 1 avoids dividing by zero on a route without houses. With 20 houses, 17
  // deliveries give three stars if finished, otherwise two.
  const double n = std::max<size_t>(1, _route->houses.size());
  const double ratio = stats.deliveries / n;
  if (ratio >= 0.85 && finished) return 3;
  if (ratio >= 0.6) return 2;
  if (ratio >= 0.35) return 1;
  return 0;
}

RaceResult RaceSim::result() const {
  RaceResult r;
  r.route = _route->id;
  r.score = score;
  r.stars = stars();
  r.finished = finished;
  r.bonus = bonus;
  r.houses = static_cast<int>(_route->houses.size());
  r.time = round_to(std::min(t, time_limit), 10.0);
  r.stats = stats;
  return r;
}

void RaceSim::step(double dt) {
  if (over) return;
  // Taken on the first step only: a limit changed later would not reach the record.
  if (record.pilot.empty() && time_limit != TIME_LIMIT) {
    record.limit_ms = static_cast<int>(std::lround(time_limit * 1000.0));
  }
  const PilotLevel level = RaceRecord::level(pilot_in);
  pilot_in = RaceRecord::input(level);
  // A sled that is sinking, stunned or past the end takes no input: the record says none, so
  // that only one record stands for each race.
  const bool ignored = splash > 0.0 || stun > 0.0 || !_running();
  // One entry per step, pushed before anything moves, so the list's size is the step number that
  // throw_gift stores with a throw.
  record.pilot.push_back(ignored ? PilotLevel{} : level);
  t += dt;
  _update_sled(dt);
  _update_flights();
  _update_goblins(dt);
  // The finish is tested before the clock, so crossing the line on the step that uses up the time
  // still counts, with a bonus of 0. Crossing with 79.5 s left pays 790.
  if (_running()) {
    if (pos.x >= _route->length) {
      finished = true;
      bonus = 10 * static_cast<int>(std::floor(time_left()));
      score += bonus;
      _end_t = t + 1.4;
      SimEvent e{EventKind::Finish};
      e.bonus = bonus;
      _ev(e);
    } else if (time_left() <= 0.0) {
      // 0.01 is shorter than a step of 1/60 s, so the next step closes the race.
      _end_t = t + 0.01;
      _ev({EventKind::Timeup});
    }
  } else if (t >= _end_t) {
    over = true;
    SimEvent e{EventKind::End};
    e.result = result();
    _ev(e);
  }
}

void RaceSim::_update_sled(double dt) {
  _bank_cd -= dt;
  invuln -= dt;

  // A sinking sled neither moves nor collides until it is put back on the road.
  if (splash > 0.0) {
    splash -= dt;
    // Back on the centre line at the same x. The 1.6 s of invulnerability keep the hole it may
    // still be over from swallowing it again.
    if (splash <= 0.0) {
      pos.y = static_cast<float>(_route->center(pos.x));
      vel = {MIN_V + 40.0, 0.0};
      invuln = 1.6;
      _ev({EventKind::Respawn});
    }
    return;
  }

  const Vec2 inp = (stun <= 0.0 && _running()) ? pilot_in : Vec2{};

  if (!_running()) {
    vel.x = static_cast<float>(move_toward(vel.x, 120.0, 260.0 * dt));
  } else if (stun > 0.0) {
    stun -= dt;
    vel.x = static_cast<float>(move_toward(vel.x, 90.0, 500.0 * dt));
  } else {
    // Two slopes, so that no input means BASE_V: -1 gives 110, 0 gives 270, 0.5 gives 360 and 1
    // gives 450.
    double target =
        inp.x >= 0.0 ? BASE_V + inp.x * (MAX_V - BASE_V) : BASE_V + inp.x * (BASE_V - MIN_V);
    // Turbo overrides the pilot's speed input. Its timer runs only in this branch, so a stun
    // pauses it.
    if (turbo > 0.0) {
      turbo -= dt;
      target = TURBO_V;
    }
    double rate = ACC * 1.4;
    if (vel.x < target) rate = turbo > 0.0 ? ACC * 2.5 : ACC;
    vel.x = static_cast<float>(move_toward(vel.x, target, rate * dt));
  }

  double vy = vel.y + inp.y * STEER_ACC * dt;
  // The decay factor is recomputed only when dt changes; _drift_dt starts at 0, so the first step
  // fills it.
  if (dt != _drift_dt) {
    _drift_dt = dt;
    _drift_k = xm::exp(-DRIFT * dt);
  }
  vy *= _drift_k;
  vel.y = static_cast<float>(std::clamp(vy, -MAX_VY, MAX_VY));

  pos += vel * dt;

  // The floor of 60 on forward speed keeps a slow sled from swinging sideways.
  const double heading = 0.75 * xm::atan2(double(vel.y), std::max(double(vel.x), 60.0));
  rot += angle_diff(rot, heading) * std::min(1.0, 10.0 * dt);

  if (air > 0.0) {
    air -= dt;
    if (air <= 0.0) _ev({EventKind::Land});
  }

  // The sled may overlap the bank by 4 units; edges hold it in the air too.
  const double c = _route->center(pos.x);
  const double lim = _route->half_w(pos.x) - SLED_R + 4.0;
  const double dy = pos.y - c;
  if (std::abs(dy) > lim) {
    const int s = sign_of(dy);
    pos.y = static_cast<float>(c + s * lim);
    // Only outward speed is reflected, 200 becoming -70; a sled already steering back keeps its
    // speed.
    if (sign_of(vel.y) == s) vel.y = static_cast<float>(-0.35 * vel.y);
    vel.x = static_cast<float>(vel.x * 0.97);
    // The cooldown limits the event alone; the push back and the speed loss apply on each step of
    // contact.
    if (_bank_cd <= 0.0) {
      _bank_cd = 0.5;
      SimEvent e{EventKind::Bank};
      e.pos = pos;
      _ev(e);
    }
  }

  if (air <= 0.0) _collide();
}

void RaceSim::_collide() {
  // Each list is scanned in order over the window its own distance test allows; the windows are
  // one unit wider than the tests, which still decide.
  for (const Obstacle& o :
       _near.obstacles.window(_route->obstacles, pos.x - 141.0, pos.x + 141.0)) {
    // used is one set for obstacles, goblins and depots, so their ids must not overlap. A snowman
    // whose hat was hit is in it too and no longer collides.
    if (std::abs(double(o.pos.x) - pos.x) > 140.0 || used.contains(o.id)) continue;
    const bool penguin = o.kind == ObstacleKind::Penguin;
    Vec2 centres[3];
    int n = 1;
    if (penguin) {
      centres[0] = _route->penguin_pos(o, t);
    } else if (o.kind == ObstacleKind::Log) {
      // A log is tested as three circles along its slant, and the first one touched settles it.
      centres[0] = o.pos + Vec2{-38.0, 13.0};
      centres[1] = o.pos;
      centres[2] = o.pos + Vec2{38.0, -13.0};
      n = 3;
    } else {
      centres[0] = o.pos;
    }
    const double reach = SLED_R + o.r;
    for (int i = 0; i < n; ++i) {
      const Vec2 c = centres[i];
      const double d = pos.distance_to(c);
      if (d >= reach) continue;
      // Invulnerability spares the crash but not the push-out below, so the sled cannot pass
      // through a solid obstacle.
      if (invuln <= 0.0) _crash(o, c);
      if (!penguin) {
        // Almost at the centre there is no usable direction, so the sled is pushed back along x
        // instead of dividing by nearly zero.
        const Vec2 nrm = d < 0.01 ? Vec2{-1.0, 0.0} : (pos - c) * (1.0 / d);
        pos = c + nrm * reach;
        const double vn = vel.dot(nrm);
        // The factor 1.2 cancels the inward speed and adds a small bounce: -100 along the normal
        // becomes +20.
        if (vn < 0.0) vel -= nrm * (1.2 * vn);
      }
      break;
    }
  }

  for (const Hole& h : _near.holes.window(_route->holes, pos.x - 91.0, pos.x + 91.0)) {
    if (std::abs(double(h.pos.x) - pos.x) > 90.0) continue;
    // The sled's centre must be well inside: 39 units for a radius of 50. A crash earlier in this
    // pass has already set invuln, so it prevents the splash.
    if (pos.distance_to(h.pos) < 0.78 * h.r && invuln <= 0.0) {
      splash = 2.0;
      stun = 0.0;
      vel = {};
      const int lost = std::min(2, gifts);
      gifts -= lost;
      combo = 0;
      stats.splashes += 1;
      SimEvent e{EventKind::Splash};
      e.pos = h.pos;
      e.lost = lost;
      _ev(e);
      // Leaving here keeps a sinking sled from taking a ramp, pad or depot in the same step.
      return;
    }
  }

  for (const Ramp& r : _near.ramps.window(_route->ramps, pos.x - 51.0, pos.x + 51.0)) {
    const Vec2 d = pos - r.pos;
    // Remembering the last ramp stops a sled that lands within the same one from being launched
    // again.
    if (std::abs(d.x) < 50.0 && std::abs(d.y) < 48.0 && r.id != _ramp_last) {
      _ramp_last = r.id;
      air = AIR_TIME;
      _ev({EventKind::Jump});
    }
  }

  for (const TurboPad& p : _near.turbos.window(_route->turbos, pos.x - 96.0, pos.x + 96.0)) {
    const Vec2 d = pos - p.pos;
    // Without this check the pad would restart the turbo and send an event on each step spent over
    // it.
    if (std::abs(d.x) < 95.0 && std::abs(d.y) < 42.0 && p.id != _turbo_last) {
      _turbo_last = p.id;
      turbo = 1.4;
      _ev({EventKind::Turbo});
    }
  }

  for (const Depot& dp : _near.depots.window(_route->depots, pos.x - 59.0, pos.x + 59.0)) {
    if (used.contains(dp.id)) continue;
    if (pos.distance_to(dp.pos) < 58.0) {
      used.insert(dp.id);
      // With 12 gifts only 3 are added. A full sled gets none, yet the depot is used up.
      const int add = std::max(0, std::min(DEPOT_GIFTS, MAX_GIFTS - gifts));
      gifts += add;
      stats.depots += 1;
      SimEvent e{EventKind::Depot};
      e.id = dp.id;
      e.add = add;
      _ev(e);
    }
  }
}

void RaceSim::_crash(const Obstacle& o, Vec2 c) {
  // Longer than either stun below, so the sled can move again before it can crash again.
  invuln = 1.3;
  combo = 0;
  stats.crashes += 1;
  SimEvent e{EventKind::Crash};
  e.kind = o.kind;
  e.id = o.id;
  e.pos = c;
  if (o.kind == ObstacleKind::Penguin) {
    // Knocked away: it never collides again, and the sled keeps its gifts.
    used.insert(o.id);
    stats.penguins += 1;
    stun = 0.45;
    vel.x = static_cast<float>(vel.x * 0.65);
    e.lost = 0;
  } else {
    stun = 0.85;
    vel.x = static_cast<float>(vel.x * 0.35);
    // Thrown sideways, away from the obstacle's centre; exactly level with it gives 0.
    vel.y = static_cast<float>(sign_of(double(pos.y) - c.y) * 160.0);
    e.lost = gifts > 0 ? 1 : 0;
    gifts -= e.lost;
  }
  _ev(e);
}

SimSnapshot RaceSim::snapshot() const {
  // The second argument sets the precision: 10 keeps tenths, so 1234.56 is sent as 1234.6.
  auto r = round_to;
  return {r(t, 1000.0),     r(pos.x, 10.0), r(pos.y, 10.0), r(vel.x, 10.0),
          r(vel.y, 10.0),   r(rot, 1000.0), r(air, 100.0),  r(stun, 100.0),
          r(splash, 100.0), gifts,          score,          combo};
}

// The score bound for 20 houses and 5 goblins is 20 * 525 + 250 + 1800 = 12550. The time test is
// written as a negated range so that a time that is not a number fails it.
bool RaceSim::possible(const RaceResult& r, const Route& route) {
  const long long houses = static_cast<long long>(route.houses.size());
  const long long most =
      houses * MAX_DELIVERY_PTS + 50LL * static_cast<long long>(route.goblins.size()) + max_bonus();
  // A finish adds its run-out to the clock.
  if (r.route != route.id || !(r.time >= 0.0 && r.time <= TIME_LIMIT + 2.0)) return false;
  if (r.stars < 0 || r.stars > 3 || r.bonus < 0 || r.bonus > max_bonus()) return false;
  if (r.houses < 0 || r.houses > houses || r.score < 0 || r.score > most) return false;
  for (std::size_t i = 0; i < SimStats::KEYS.size(); ++i)
    if (r.stats.at(i) < 0 || r.stats.at(i) > 100000) return false;
  return r.stats.deliveries <= houses;
}

}  // namespace tavro
