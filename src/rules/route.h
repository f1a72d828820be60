#pragma once
// The track of one race. A route is built once from a route number and the race seed and never
// changes: both devices of an online race build theirs independently, so generation is a pure
// function of those two numbers, with every random value taken from one Rng in a fixed order
// (houses, track items, goblins, decor). The road itself is two smooth functions of x: its centre
// line and its half-width, straight and full-width up to START_X and easing into their waves over
// the next 1500 units.
//
// Every list is sorted by x (the finish marker excepted, which closes `decor`), which lets the
// simulation and the bots look only at a window of each list.

#include <array>
#include <cstdint>
#include <vector>

#include "rules/route_records.h"

namespace tavro {

class Route {
 public:
  static constexpr double START_X = 600.0;
  static constexpr double HOUSE_SCALE = 0.7;
  // How many routes the game has: every row of DEFS must be filled in (route.cpp checks it
  // when it builds), and the relay protocol's limit must say the same (`protocol::ROUTES`,
  // checked where both are seen, in game/race_setup.cpp). Everything else counts from here.
  static constexpr int COUNT = 3;
  static const std::array<RouteDef, COUNT> DEFS;
  static const std::array<HouseModel, 4> HOUSES;

  // The seeds races are played with. A route builds from any number, but every seed that comes
  // from outside (a message, a record, a file, a command line) is held to these before a race is
  // made of it, so that every sum made with one (the scenery's own seeds, a bot's) stays far from
  // the limits of its type. The largest is the largest whole number JSON carries exactly, since
  // seeds travel in messages and records: the relay never hands one out twice.
  static constexpr int64_t SEED_MIN = 1;
  static constexpr int64_t SEED_MAX = (int64_t{1} << 53) - 1;
  static constexpr bool seed_ok(int64_t seed) { return seed >= SEED_MIN && seed <= SEED_MAX; }

  // Builds route `route_id` (clamped to 0..COUNT-1) from `route_seed`. The only way a route is
  // made.
  static Route create(int64_t route_id, int64_t route_seed);
  // The guided first race's route, made for it and the same every time (never one of DEFS, and
  // never ranked): a short road of one width with one rock in its middle, then, below the road,
  // a house waiting for its gift, a house whose chimney never stops smoking and a goblin, then
  // the finish. Its items are found by the LESSON_* places below.
  static Route lesson();
  static const RouteDef LESSON;
  static constexpr double LESSON_ROCK_X = 1500.0;
  static constexpr double LESSON_HOUSE_X = 2500.0;
  static constexpr double LESSON_SMOKE_X = 3300.0;
  static constexpr double LESSON_GOBLIN_X = 4100.0;
  static constexpr int route_count() { return COUNT; }

  // y of the road's centre line, and its half-width, at x.
  double center(double x) const;
  double half_w(double x) const;
  // Whether house h blows smoke at race time t (only smoke houses ever do), and the seconds until
  // its smoke cycle next changes state (whatever its kind).
  static bool smoke_on(const House& h, double t);
  static double smoke_left(const House& h, double t);
  // Where penguin o is at race time t: walking across the road on x = o.x.
  static Vec2 penguin_pos(const Obstacle& o, double t);

  int id = 0;
  int64_t seed = 0;
  const RouteDef* def = &DEFS[0];
  double length = 0.0;
  Theme theme = Theme::Day;
  std::vector<House> houses;
  std::vector<Obstacle> obstacles;
  std::vector<Hole> holes;
  std::vector<Ramp> ramps;
  std::vector<TurboPad> turbos;
  std::vector<Depot> depots;
  std::vector<Goblin> goblins;
  std::vector<DecorItem> decor;

 private:
  Route() = default;
  class Builder;

  std::array<double, 3> _p{};
  double _curve = 0.0;
  double _hw0 = 0.0;
  double _hwa = 0.0;
};

}  // namespace tavro
