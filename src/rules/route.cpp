#include "rules/route.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "rules/rng.h"
#include "rules/xmath.h"

namespace tavro {

namespace {
constexpr double TAU = 2.0 * std::numbers::pi;

// How far the road's waves have grown in, 0 up to START_X and 1 from 1500 units later. It eases
// in and out: a straight ramp would start the curves with a corner in both edges.
double fade(double x) {
  const double u = std::clamp((x - Route::START_X) / 1500.0, 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

// The remainder of a by b, always in [0, b): race time is never negative in the rules, but the
// mirror's clock can be set back, and a smoke cycle must stay in range then too.
double floor_mod(double a, double b) {
  double c = xm::fmod(a, b);
  if (c < 0.0) c += b;
  return c;
}
}  // namespace

constexpr std::array<RouteDef, Route::COUNT> Route::DEFS = {{
    {"Vila do Pinheiro",
     "Fácil · manhã",
     Theme::Day,
     34000,
     18,
     {225.0, 30.0},
     100.0,
     0.12,
     0.12,
     0,
     {3, 2, 2, 1, 2, 1, 2, 0}},
    {"Lago dos Pinguins",
     "Médio · entardecer",
     Theme::Dusk,
     38000,
     22,
     {212.0, 34.0},
     130.0,
     0.28,
     0.15,
     2,
     {2, 1, 1, 3, 2, 1, 1, 3}},
    {"Cidade das Luzes",
     "Difícil · noite",
     Theme::Night,
     42000,
     26,
     {198.0, 34.0},
     150.0,
     0.35,
     0.2,
     4,
     {2, 2, 2, 3, 2, 2, 1, 2}},
}};

namespace {
// A row left out of DEFS would be a route of no houses on no road, offered all the same; a theme
// without its record would be read past the end of the themes.
constexpr bool every_route_filled_in() {
  for (const RouteDef& d : Route::DEFS)
    if (d.name.empty() || d.length <= 0 || d.houses <= 0 ||
        static_cast<std::size_t>(d.theme) >= THEME_COUNT)
      return false;
  return true;
}
}  // namespace
static_assert(every_route_filled_in(), "Route::DEFS: one row for each of Route::COUNT routes");

// Short and gentle: a narrow road (the chimneys below it stay within a throw of its middle), a
// slow wave and no sections of track: the lesson places its few items by hand.
constexpr RouteDef Route::LESSON = {
    "Primeira corrida", "Treino", Theme::Day, 5000, 2, {140.0, 0.0}, 40.0, 0.0, 0.0, 1, {}};

const std::array<HouseModel, 4> Route::HOUSES = {{
    {"house1", {200, 260}, {67, 54}},
    {"house2", {203, 260}, {55, 48}},
    {"house3", {222, 260}, {90, 14}},
    {"house4", {178, 320}, {50, 48}},
}};

// The generation steps, sharing one generator and the item counter.
class Route::Builder {
 public:
  explicit Builder(Route& r) : _r(r) {}

  void run(int64_t route_id, int64_t route_seed) {
    _r.id = static_cast<int>(std::clamp<int64_t>(route_id, 0, COUNT - 1));
    _r.seed = route_seed;
    _r.def = &DEFS[static_cast<size_t>(_r.id)];
    _r.length = _r.def->length;
    _r.theme = _r.def->theme;
    // Unsigned arithmetic wraps instead of overflowing for any seed the network may bring.
    const uint64_t s =
        static_cast<uint64_t>(route_seed) * 7919u + static_cast<uint64_t>(_r.id) * 104729u + 17u;
    _rng.seed(s);
    for (double& p : _r._p) p = _rng.randf() * TAU;
    _r._curve = _r.def->curve;
    _r._hw0 = _r.def->hw[0];
    _r._hwa = _r.def->hw[1];
    gen_houses();
    gen_ice();
    gen_goblins();
    gen_decor();
  }

  // The guided first race: every place fixed by hand, only the scenery drawn (on a fixed seed).
  void run_lesson() {
    _r.id = 0;
    _r.seed = 0;
    _r.def = &LESSON;
    _r.length = LESSON.length;
    _r.theme = LESSON.theme;
    _r._p = {0.0, 1.3, 0.0};
    _r._curve = LESSON.curve;
    _r._hw0 = LESSON.hw[0];
    _r._hwa = LESSON.hw[1];
    _rng.seed(2412);
    add_obstacle(ObstacleKind::Rock, LESSON_ROCK_X, _r.center(LESSON_ROCK_X));
    // Both houses below the road, each a throw from its middle; the second always smokes.
    for (const auto& [x, v, kind] : {std::tuple{LESSON_HOUSE_X, 0, HouseKind::Normal},
                                     std::tuple{LESSON_SMOKE_X, 1, HouseKind::Smoke}}) {
      House h;
      h.id = static_cast<int>(_r.houses.size());
      h.x = x;
      h.side = 1;
      h.v = v;
      h.kind = kind;
      if (kind == HouseKind::Smoke) h.on = h.period;  // on for its whole cycle
      seat(h);
      _r.houses.push_back(h);
    }
    const double gx = LESSON_GOBLIN_X;
    _r.goblins.push_back({1000, {gx, _r.center(gx) + _r.half_w(gx) + 40.0}, 1});
    gen_decor();
  }

 private:
  // A house's picture and chimney from its x, side and picture: the picture stands on the bank,
  // its foot a little off the road above it and further off below (where the picture hangs up
  // over the road).
  void seat(House& h) const {
    const double c = _r.center(h.x);
    const double hw = _r.half_w(h.x);
    double by = h.side < 0 ? c - hw - 12.0 : c + hw + 200.0;
    if (h.v == 3 && h.side > 0) by += 30.0;
    h.base = {h.x, by};
    const HouseModel& m = HOUSES[static_cast<size_t>(h.v)];
    const double szx = m.size.x * HOUSE_SCALE;
    const double szy = m.size.y * HOUSE_SCALE;
    // Measured from the stored base, so that chimney minus base is the picture's offset.
    h.chim = {double(h.base.x) - szx / 2.0 + m.chim.x * HOUSE_SCALE,
              double(h.base.y) - szy + m.chim.y * HOUSE_SCALE};
  }

  double ice_y(double x, double m) {
    return _r.center(x) + _rng.range(-1.0, 1.0) * (_r.half_w(x) - m);
  }

  void gen_houses() {
    const RouteDef& d = *_r.def;
    const int n = d.houses;
    const double step = (_r.length - 3200.0) / n;
    int last_side = 0;
    int same = 0;
    const bool tall_town = theme_def(_r.theme).tall_town;
    for (int i = 0; i < n; ++i) {
      House h;
      h.id = i;
      h.x = 2000.0 + step * (i + 0.5) + _rng.range(-0.28, 0.28) * step;
      int side = _rng.randf() < 0.5 ? -1 : 1;
      if (side == last_side) {
        if (++same == 2) {
          side = -side;
          same = 0;
        }
      } else {
        same = 0;
      }
      last_side = side;
      h.side = side;
      h.v = static_cast<int>(_rng.int_range(0, 2));
      bool tall = false;
      if (tall_town) tall = _rng.randf() < 0.5;
      if (!tall && _rng.randf() < 0.12) tall = true;
      if (tall) h.v = 3;
      seat(h);
      const double roll = _rng.randf();
      if (i >= 2 && roll < d.smoke) {
        h.kind = HouseKind::Smoke;
      } else if (i >= 1 && roll < d.smoke + d.star) {
        h.kind = HouseKind::Star;
      } else {
        h.kind = HouseKind::Normal;
      }
      h.period = _rng.range(2.8, 3.6);
      h.on = _rng.range(1.2, 1.6);
      h.phase = _rng.randf() * 4.0;
      _r.houses.push_back(h);
    }
  }

  void add_obstacle(ObstacleKind kind, double ox, double oy) {
    Obstacle o;
    o.id = _next_id++;
    o.kind = kind;
    o.pos = {ox, oy};
    o.r = obstacle_radius(kind);
    o.x = ox;  // a scalar, so the full x rather than its float rounding in `pos`
    _r.obstacles.push_back(o);
  }

  void place_section(Section sec, double x, double L) {
    switch (sec) {
      case Section::Pedras:
      case Section::Boneco:
      case Section::Tronco: {
        const auto cnt = _rng.int_range(2, 4);
        for (int64_t k = 0; k < cnt; ++k) {
          const double ox = x + (k + 0.5) * L / cnt + _rng.range(-60.0, 60.0);
          ObstacleKind kind = ObstacleKind::Snowman;
          if (sec == Section::Pedras) {
            kind = _rng.randf() < 0.25 ? ObstacleKind::Snowman : ObstacleKind::Rock;
          } else if (sec == Section::Tronco) {
            kind = _rng.randf() < 0.7 ? ObstacleKind::Log : ObstacleKind::Rock;
          }
          const double oy = ice_y(ox, 60.0);
          add_obstacle(kind, ox, oy);
        }
        break;
      }
      case Section::Buracos: {
        const auto cnt = _rng.int_range(3, 5);
        for (int64_t k = 0; k < cnt; ++k) {
          const double ox = x + (k + 0.5) * L / cnt + _rng.range(-40.0, 40.0);
          const double r = _rng.range(42.0, 62.0);
          const double oy = ice_y(ox, r + 50.0);
          _r.holes.push_back({_next_id++, {ox, oy}, r});
        }
        break;
      }
      case Section::Pinguins: {
        const auto cnt = _rng.int_range(3, 5);
        for (int64_t k = 0; k < cnt; ++k) {
          const double ox = x + (k + 0.5) * L / cnt;
          add_obstacle(ObstacleKind::Penguin, ox, _r.center(ox));
          Obstacle& o = _r.obstacles.back();
          o.lane_y = _r.center(ox);
          o.reach = _r.half_w(ox) - 46.0;
          o.w = _rng.range(0.55, 0.95);
          o.ph = _rng.randf() * TAU;
        }
        break;
      }
      case Section::Rampa: {
        const double rx = x + 0.3 * L;
        const double ry = ice_y(rx, 90.0);
        _r.ramps.push_back({_next_id++, {rx, ry}});
        const auto holes = _rng.int_range(1, 2);
        for (int64_t j = 0; j < holes; ++j) {
          const double hy = ry + _rng.range(-30.0, 30.0);
          _r.holes.push_back({_next_id++, {rx + 240.0 + 130.0 * j, hy}, 48.0});
        }
        break;
      }
      case Section::Turbo: {
        const double tx = x + 0.4 * L;
        _r.turbos.push_back({_next_id++, {tx, ice_y(tx, 80.0)}});
        break;
      }
      case Section::Livre:
        break;
    }
  }

  void gen_ice() {
    std::vector<Section> bag;
    for (int s = 0; s < SECTION_COUNT; ++s) {
      for (int w = 0; w < _r.def->weights[static_cast<size_t>(s)]; ++w) {
        bag.push_back(static_cast<Section>(s));
      }
    }
    auto pick = [&] { return bag[_rng.u32() % bag.size()]; };
    double x = 2200.0;
    double since_depot = 0.0;
    std::optional<Section> last;
    while (x < _r.length - 900.0) {
      Section sec = pick();
      if (last == sec && sec != Section::Livre) sec = pick();
      last = sec;
      const double L = _rng.range(900.0, 1400.0);
      place_section(sec, x, L);
      x += L;
      since_depot += L;
      if (since_depot > 5200.0 && x < _r.length - 2000.0) {
        since_depot = 0.0;
        const double dy = ice_y(x + 150.0, 80.0);
        _r.depots.push_back({_next_id++, {x + 150.0, dy}});
        x += 500.0;
      }
    }
    // Nothing the sled crashes into may stand on a ramp's, pad's or depot's approach.
    auto near_special = [&](const Obstacle& o) {
      auto close = [&](Vec2 p) { return o.pos.distance_to(p) < 170.0; };
      return std::any_of(_r.ramps.begin(), _r.ramps.end(), [&](auto& e) { return close(e.pos); }) ||
             std::any_of(_r.turbos.begin(), _r.turbos.end(),
                         [&](auto& e) { return close(e.pos); }) ||
             std::any_of(_r.depots.begin(), _r.depots.end(), [&](auto& e) { return close(e.pos); });
    };
    std::erase_if(_r.obstacles, near_special);
  }

  void gen_goblins() {
    const int n = _r.def->goblins;
    for (int i = 0; i < n; ++i) {
      const double x = _r.length * (0.2 + 0.7 * (i + _rng.range(0.2, 0.8)) / n);
      const int side = _rng.randf() < 0.5 ? -1 : 1;
      _r.goblins.push_back({1000 + i, {x, _r.center(x) + side * (_r.half_w(x) + 40.0)}, side});
    }
  }

  void gen_decor() {
    double x = -800.0;
    const bool lamps = theme_def(_r.theme).lamps;
    while (x < _r.length + 2000.0) {
      x += _rng.range(90.0, 190.0);
      for (int side : {-1, 1}) {
        const double depth = side < 0 ? _rng.range(30.0, 330.0) : _rng.range(150.0, 360.0);
        const Vec2 p{x, _r.center(x) + side * (_r.half_w(x) + depth)};
        bool blocked = false;
        if (depth < 240.0) {
          blocked = std::any_of(_r.houses.begin(), _r.houses.end(), [&](const House& h) {
            return h.side == side && std::abs(h.base.x - x) < 115.0;
          });
        }
        blocked =
            blocked || std::any_of(_r.goblins.begin(), _r.goblins.end(),
                                   [&](const Goblin& g) { return g.pos.distance_to(p) < 90.0; });
        if (blocked) continue;
        const double roll = _rng.randf();
        DecorKind kind = DecorKind::Pine;
        if (roll < 0.07) {
          kind = DecorKind::Xmas;
        } else if (roll < 0.2) {
          kind = DecorKind::Mound;
        } else if (roll < 0.26 && lamps) {
          kind = DecorKind::Lamp;
        }
        _r.decor.push_back({kind, p, _rng.range(0.75, 1.15)});
      }
    }
    _r.decor.push_back({DecorKind::Finish, {_r.length, _r.center(_r.length)}, 1.0});
  }

  Route& _r;
  Rng _rng;
  int _next_id = 0;
};

Route Route::create(int64_t route_id, int64_t route_seed) {
  Route r;
  Builder(r).run(route_id, route_seed);
  return r;
}

Route Route::lesson() {
  Route r;
  Builder(r).run_lesson();
  return r;
}

double Route::center(double x) const {
  const double c = _curve;
  return (c * xm::sin(0.00042 * x + _p[0]) + 0.35 * c * xm::sin(0.00105 * x + _p[1])) * fade(x);
}

double Route::half_w(double x) const {
  return _hw0 + _hwa * xm::sin(0.0007 * x + _p[2]) * fade(x);
}

bool Route::smoke_on(const House& h, double t) {
  if (h.kind != HouseKind::Smoke) return false;
  return floor_mod(t + h.phase, h.period) < h.on;
}

double Route::smoke_left(const House& h, double t) {
  const double c = floor_mod(t + h.phase, h.period);
  return c < h.on ? h.on - c : h.period - c;
}

Vec2 Route::penguin_pos(const Obstacle& o, double t) {
  return {o.x, o.lane_y + o.reach * xm::sin(t * o.w + o.ph)};
}

}  // namespace tavro
