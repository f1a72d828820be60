#pragma once
// The deterministic model of one race on a Route. It reads no clock: its only time is `t`, which
// moves when the race loop calls `step` (always 1/60 s). The sled is driven by `pilot_in`, the
// deliverer acts through `throw_gift`, and everything others must react to is appended to `events`,
// which the race loop drains after every step.
//
// A race runs until the sled crosses the finish line (then 1.4 s of run-out) or the clock reaches
// TIME_LIMIT (then one more step); "end" closes it and `step` does nothing more.
//
// A simulation is a value: a copy holds the race as it stands (its route shared, never changed)
// and runs on from there exactly as the original would; assigning an earlier copy back takes the
// race back to that moment (the guided first race does, to give a step another try).
//
// On the online guest the same class is a passive mirror: never stepped, its sled fields written
// from the host's snapshots, its id sets and things in the air kept up by `apply_event` and
// `mirror_tick`.
//
// The public fields are the race's state, read by the world view, the HUD and the bots between
// steps; only the online sync writes them (on the mirror).

#include <memory>
#include <set>
#include <vector>

#include "rules/race_record.h"
#include "rules/rng.h"
#include "rules/route.h"
#include "rules/sim_event.h"
#include "rules/sim_records.h"
#include "rules/vec2.h"
#include "rules/x_window.h"

namespace tavro {

class RaceSim {
 public:
  static constexpr double TIME_LIMIT = 180.0;
  static constexpr double BASE_V = 270.0;
  static constexpr double MAX_V = 450.0;
  static constexpr double MIN_V = 110.0;
  static constexpr double TURBO_V = 580.0;
  static constexpr double ACC = 320.0;
  static constexpr double STEER_ACC = 1150.0;
  static constexpr double DRIFT = 2.4;
  static constexpr double MAX_VY = 380.0;
  static constexpr double SLED_R = 30.0;
  static constexpr double RANGE = 380.0;
  static constexpr double COOLDOWN = 0.32;
  static constexpr int START_GIFTS = 10;
  static constexpr int MAX_GIFTS = 15;
  static constexpr int DEPOT_GIFTS = 6;
  static constexpr double AIR_TIME = 0.95;
  // The most one delivery pays: a star house, a full combo, thrown from the air.
  static constexpr int MAX_DELIVERY_PTS = (250 + 20 * 5) * 3 / 2;
  // The largest time bonus a finish earns.
  static constexpr int max_bonus() { return 10 * static_cast<int>(TIME_LIMIT); }
  // Whether a race on `route` can end with `r`: its route, a time within the limit, counts no
  // larger than the route holds, a score no larger than every house and goblin could pay. A
  // result that comes from elsewhere (the online partner) is shown and kept only when it is.
  static bool possible(const RaceResult& r, const Route& route);

  // Takes the route over: the simulation owns its track for the whole race.
  explicit RaceSim(Route route);

  const Route& route() const { return *_route; }

  // The race's clock limit: TIME_LIMIT, unless a driver shortens the race before it runs (a test
  // of many whole races).
  double time_limit = TIME_LIMIT;

  // Advances the race by dt seconds; nothing once `over`. The pilot's input is first rounded to
  // the record's levels (see RaceRecord) and written down with the step (as none while the sled
  // takes no input).
  void step(double dt);
  double time_left() const;
  double progress() const;
  double air_z() const;
  int stars() const;
  RaceResult result() const;

  // Whether a throw would be accepted now.
  bool can_throw() const;
  // Throws a gift from `from` towards `to` (`throw` in the game's vocabulary). `tl` is the landing
  // time the thrower saw (-1: none), `fid` the flight id to use (-1: numbered here). Returns false,
  // changing nothing, when the throw is refused; an accepted throw is written down in `record`.
  bool throw_gift(Vec2 from, Vec2 to, double tl = -1.0, int fid = -1);
  static double flight_time(double dist) { return 0.42 + dist / 1100.0; }
  // The undelivered house whose chimney a gift landing at p falls into, or nullptr.
  const House* target_house(Vec2 p) const;

  // The mirror's side: the condensed state for the partner, the replay of one of the host's
  // events, and the mirror's clock (dt may be negative when the display time is set back).
  SimSnapshot snapshot() const;
  void apply_event(const SimEvent& e);
  void mirror_tick(double dt);

  double t = 0.0;
  Vec2 pos;
  Vec2 vel{BASE_V, 0.0};
  double rot = 0.0;
  double stun = 0.0;
  double invuln = 0.0;
  double air = 0.0;
  double splash = 0.0;
  double turbo = 0.0;
  int gifts = START_GIFTS;
  int score = 0;
  int combo = 0;
  std::set<int> delivered;
  std::set<int> used;
  std::vector<GiftFlight> flights;
  std::vector<Snowball> balls;
  bool over = false;
  bool finished = false;
  int bonus = 0;
  SimStats stats;
  std::vector<SimEvent> events;
  Vec2 pilot_in;
  // What has driven the race so far (the mirror's stays empty).
  RaceRecord record;

 private:
  bool _running() const { return _end_t < 0.0; }
  void _ev(const SimEvent& e) { events.push_back(e); }
  void _update_sled(double dt);
  void _collide();
  void _crash(const Obstacle& o, Vec2 c);
  void _update_flights();
  void _resolve(const GiftFlight& f);
  void _resolve_ball(const Snowball& b);
  void _update_goblins(double dt);
  void _drop_flight(int fid);

  // Shared, never changed: a copy of the simulation (a checkpoint to go back to) is a copy of the
  // race's state alone, and whatever points into the route stays valid whichever copy it runs.
  std::shared_ptr<const Route> _route;
  int _gid = 0;
  double _last_throw = -9.0;
  double _bank_cd = 0.0;
  double _end_t = -1.0;
  std::vector<double> _goblin_cd;  // by goblin index
  int _ramp_last = -1;
  int _turbo_last = -1;
  Rng _rng;
  double _drift_dt = 0.0;  // the dt whose decay factor _drift_k holds (dt is always 1/60 in a race)
  double _drift_k = 1.0;
  // Where the sled's collision windows were last step, one per list.
  struct {
    XCursor obstacles, holes, ramps, turbos, depots;
  } _near;
};

}  // namespace tavro
