#pragma once
// The records a route is made of. They are plain values: generation fills them once and nothing
// changes them afterwards. What a race does to them (houses delivered, items used up) lives in the
// simulation's id sets, never here. The kinds that travel or get drawn by name have a `*_name`
// function giving their fixed string.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "rules/theme.h"
#include "rules/vec2.h"

namespace tavro {

// The sections a stretch of track can be, in the fixed order of a route's weights.
enum class Section { Pedras, Boneco, Tronco, Buracos, Rampa, Turbo, Livre, Pinguins };
constexpr int SECTION_COUNT = 8;
std::string_view section_name(Section s);

struct RouteDef {
  std::string_view name;
  std::string_view sub;
  Theme theme = Theme::Day;
  int length = 0;  // x of the finish line
  int houses = 0;
  std::array<double, 2> hw{};  // base half-width, amplitude of its variation
  double curve = 0.0;
  double smoke = 0.0;  // probability of a smoke house
  double star = 0.0;   // probability of a star house
  int goblins = 0;
  std::array<int, SECTION_COUNT> weights{};  // indexed by Section
};

// One house picture: its size and chimney point in picture pixels.
struct HouseModel {
  std::string_view tex;
  Vec2 size;
  Vec2 chim;
};

enum class HouseKind { Normal, Smoke, Star };
std::string_view house_kind_name(HouseKind k);

struct House {
  int id = 0;
  double x = 0.0;
  int side = 1;  // -1 above the road, +1 below it
  Vec2 base;     // bottom centre of the picture
  Vec2 chim;     // the throw target
  HouseKind kind = HouseKind::Normal;
  int v = 0;  // picture variant, index into Route::HOUSES
  double period = 3.0;
  double on = 1.4;
  double phase = 0.0;
};

enum class ObstacleKind { Rock, Snowman, Log, Penguin };
std::string_view obstacle_kind_name(ObstacleKind k);
std::optional<ObstacleKind> parse_obstacle_kind(std::string_view s);
double obstacle_radius(ObstacleKind k);

struct Obstacle {
  int id = 0;
  ObstacleKind kind = ObstacleKind::Rock;
  Vec2 pos;  // a penguin's rest position on the centre line
  double r = 36.0;
  double x = 0.0;   // penguins: the x it walks on
  double w = 0.0;   // penguins: angular speed of the walk, rad/s
  double ph = 0.0;  // penguins: phase of the walk, rad
  // Penguins: the road's centre at x and how far either side of it the walk reaches. Worked out
  // once when the route is built, since the sled and the bots ask where a penguin is every step.
  double lane_y = 0.0;
  double reach = 0.0;
};

struct Hole {
  int id = 0;
  Vec2 pos;
  double r = 48.0;
};

struct Ramp {
  int id = 0;
  Vec2 pos;
};

struct TurboPad {
  int id = 0;
  Vec2 pos;
};

struct Depot {
  int id = 0;
  Vec2 pos;
};

struct Goblin {
  int id = 1000;
  Vec2 pos;  // where it stands, 40 outside the road edge
  int side = 1;
};

enum class DecorKind { Pine, Xmas, Mound, Lamp, Finish };
std::string_view decor_kind_name(DecorKind k);

struct DecorItem {
  DecorKind kind = DecorKind::Pine;
  Vec2 pos;
  double s = 1.0;
};

// The x by which each list of a route is sorted (see x_window).
inline double item_x(const House& h) {
  return h.x;
}
inline double item_x(const Obstacle& o) {
  return o.pos.x;
}
inline double item_x(const Hole& h) {
  return h.pos.x;
}
inline double item_x(const Ramp& r) {
  return r.pos.x;
}
inline double item_x(const TurboPad& t) {
  return t.pos.x;
}
inline double item_x(const Depot& d) {
  return d.pos.x;
}
inline double item_x(const Goblin& g) {
  return g.pos.x;
}

}  // namespace tavro
