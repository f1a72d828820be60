/*
 * Paints one track or roadside item out of plain shapes, in coordinates whose origin is the item's
 * own position. Drawing enters at draw_into, which picks one helper by kind and clears the
 * transform that helper may leave behind. The helpers only read the item's fields, so these must
 * be set beforehand: a hole without its data or a finish without a route paints nothing. Time
 * matters to the turbo pad alone, through update and _now.
 */
#include "game/decor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/scene.h"
#include "engine/system.h"
#include "rules/rng.h"

namespace tavro {

using eng::Color;
using V = eng::Vec2;

const Color Decor::INK = Color::hex("1b2a44");

std::string_view Decor::kind_name(Kind k) {
  switch (k) {
    case Kind::Pine:
      return "pine";
    case Kind::Mound:
      return "mound";
    case Kind::Lamp:
      return "lamp";
    case Kind::Hole:
      return "hole";
    case Kind::Ramp:
      return "ramp";
    case Kind::Turbo:
      return "turbo";
    case Kind::Finish:
      return "finish";
  }
  // Reached only by a value outside the enum, which gets an empty name.
  return {};
}

void Decor::update(double) {
  if (animated(kind)) queue_redraw();
}

// A negative _clock means unset, so set_clock(0) does freeze the pad at time zero. Outside a scene
// the engine's tick count, turned into seconds, keeps the chevrons moving.
double Decor::_now() const {
  if (_clock >= 0.0) return _clock;
  if (scene()) return scene()->time();
  return double(eng::ticks_ms()) / 1000.0;
}

void Decor::draw_into(eng::Canvas& c) const {
  switch (kind) {
    case Kind::Pine:
      _pine(c);
      break;
    case Kind::Mound:
      _mound(c);
      break;
    case Kind::Lamp:
      _lamp(c);
      break;
    case Kind::Hole:
      _hole(c);
      break;
    case Kind::Ramp:
      _ramp(c);
      break;
    case Kind::Turbo:
      _turbo(c);
      break;
    case Kind::Finish:
      _finish(c);
      break;
  }
  c.reset_transform();
}

void Decor::_pine(eng::Canvas& c) const {
  // The shadow is faint and flattened: sixteen sides keep it round where a circle of its width
  // would take two dozen.
  c.set_transform({10, 0}, 0, {1, 0.4f});
  // The radius carries s itself, since this transform only shifts and flattens.
  c.circle({0, 0}, 34 * s, Color(0.1f, 0.15f, 0.3f, 0.16f), 16);
  // From here the transform applies s, so the sizes below are for a tree of scale 1.
  c.set_transform({0, 0}, 0, {s, s});
  c.rect({-7, -16, 14, 18}, INK);
  // The trunk lies inside its outline, which gives it its soft edge.
  c.set_fringe(0);
  c.rect({-5, -16, 10, 16}, Color::hex("7a4a2a"));
  c.set_fringe(1);
  struct Layer {
    float y, w, h;
    const char* green;
  };
  static const Layer layers[3] = {
      {-14, 44, 48, "1f6f4a"}, {-46, 36, 44, "23805a"}, {-74, 26, 40, "2a9467"}};
  // Bottom to top, so that a higher layer covers the tip below it: the first tip is at -14 - 48 =
  // -62, the second base at -46, an overlap of 16.
  for (const Layer& l : layers) {
    const Color g = Color::hex(l.green);
    const float y = l.y, w = l.w, h = l.h;
    std::array<V, 3> outline{V{-w - 4, y + 3}, V{w + 4, y + 3}, V{0, y - h - 5}};
    c.polygon(outline, INK);
    std::array<V, 3> body{V{-w, y}, V{w, y}, V{0, y - h}};
    c.polygon(body, g);
    // The shaded half lies on the body, whose soft edge already blends it into the outline.
    std::array<V, 3> right{V{0, y}, V{w, y}, V{0, y - h}};
    c.set_fringe(0);
    c.polygon(right, Pal::darken(g, 0.18f));
    c.set_fringe(1);
    // A ragged hem across the tip. At height 0.45h the body is 0.55w wide on either side, so the
    // left corner sits right on its edge.
    std::array<V, 5> cap{V{-0.55f * w, y - 0.45f * h}, V{-0.15f * w, y - 0.3f * h},
                         V{0.2f * w, y - 0.42f * h}, V{0.5f * w, y - 0.48f * h}, V{0, y - h}};
    c.polygon(cap, pal->snow);
  }
}

void Decor::_mound(eng::Canvas& c) const {
  // Snow on shaded snow, flattened: twenty sides are as round to the eye as the thirty a circle
  // of that width takes.
  c.set_transform({0, 0}, 0, {1, 0.45f});
  c.circle({0, 0}, 46 * s, pal->snow_shade, 20);
  // Shifted up and left by 10 while its radius is 8 smaller at s = 1, so the shade shows as a
  // crescent at the lower right.
  c.circle({-6, -8}, 38 * s, pal->snow, 20);
}

void Decor::_lamp(eng::Canvas& c) const {
  c.set_transform({6, 0}, 0, {1, 0.4f});
  c.circle({0, 0}, 14, Color(0, 0, 0, 0.18f));
  c.reset_transform();
  c.rect({-4, -78, 8, 78}, INK);
  c.rect({-2, -76, 4, 74}, Color::hex("3a4560"));
  c.rect({-11, -100, 22, 24}, INK);
  c.rect({-8, -97, 16, 18}, Color::hex("ffd27a"));
  std::array<V, 3> cap{V{-14, -100}, V{14, -100}, V{0, -112}};
  c.polygon(cap, INK);
}

void Decor::_hole(eng::Canvas& c) const {
  const Hole* h = std::get_if<Hole>(&data);
  if (!h) return;
  const float r = float(h->r);
  c.set_transform({0, 0}, 0, {1, 0.62f});
  // The order of draws is part of the shape: another draw before the cracks would move them all.
  Rng rng(static_cast<uint64_t>(int64_t(h->id) + 5));
  std::array<V, 18> rim, water;
  for (int i = 0; i < 18; ++i) {
    float a = float(i) * eng::TAU / 18;
    // One factor serves both outlines, so the white rim keeps its proportion: with r = 50 and k =
    // 0.9 the water corner is at 45 and the rim corner at 53.1.
    float k = float(rng.range(0.9, 1.1));
    V d{std::cos(a), std::sin(a)};
    rim[size_t(i)] = d * (r * 1.18f * k);
    water[size_t(i)] = d * (r * k);
  }
  c.polygon(rim, Color(1, 1, 1, 0.85f));
  c.polygon(water, Color::hex("123a6b"));
  c.circle({0, 0.2f * r}, 0.7f * r, Color::hex("0b2850"));
  c.arc({-0.2f * r, -0.25f * r}, 0.45f * r, 1.1f * eng::PI, 1.6f * eng::PI, 8,
        Color(0.6f, 0.85f, 1.0f, 0.6f), 3);
  const Color crack = Pal::alpha(pal->crack, 2.0f);
  for (int i = 0; i < 4; ++i) {
    float a = float(rng.randf()) * eng::TAU;
    // Cracks start near the rim and run outwards: with r = 40 from 46 to 69, give or take the
    // jitter.
    V p0 = V{std::cos(a), std::sin(a)} * (r * 1.15f);
    float ox = float(rng.range(-8, 8));
    float oy = float(rng.range(-8, 8));
    c.line(p0, p0 * 1.5f + V{ox, oy}, crack, 2);
  }
}

void Decor::_ramp(eng::Canvas& c) const {
  std::array<V, 4> outline{V{-60, 48}, V{50, 34}, V{50, -34}, V{-60, -48}};
  c.polygon(outline, INK);
  std::array<V, 4> body{V{-56, 44}, V{46, 30}, V{46, -30}, V{-56, -44}};
  c.polygon(body, Color::hex("fefefe"));
  // The body's edge is at about 33.6 where x = 20, so corners at 33 keep the lip inside it.
  std::array<V, 4> lip{V{20, 33}, V{46, 30}, V{46, -30}, V{20, -33}};
  c.polygon(lip, Color::hex("cfe0f5"));
  const Color amber = Color::hex("f59e0b");
  for (float x : {-40.0f, -20.0f, 0.0f}) {
    std::array<V, 3> chev{V{x, -18}, V{x + 12, 0}, V{x, 18}};
    c.polyline(chev, amber, 6);
  }
}

void Decor::_turbo(eng::Canvas& c) const {
  // An ice-blue plate outlined in ink like everything else on the road, its chevrons running
  // forward inside it: each fades in at the back and out at the front, so none leaves the plate.
  const eng::Rect pad{-95, -40, 190, 80};
  c.rect(pad, Color::hex("4fd8f0"), Color::hex("4fd8f0"), Color::hex("1fa6d6"),
         Color::hex("1fa6d6"));
  c.rect_outline({pad.x + 5, pad.y + 5, pad.w - 10, pad.h - 10}, Color(1, 1, 1, 0.55f), 3);
  c.rect_outline(pad, INK, 5);
  constexpr float BACK = -74, RUN = 132, TIP = 16;  // the last tip stays at 74, inside the rim
  const double now = _now();
  for (int i = 0; i < 4; ++i) {
    // Four chevrons a quarter of the run apart, at 0, 33, 66 and 99, moving 90 units a second. The
    // remainder is taken in double, so a long-running clock does not make them jerk.
    const float along = float(std::fmod(RUN * 0.25 * i + 90.0 * now, double(RUN)));
    const float x = BACK + along;
    // Zero at both ends of the run, which hides the jump back to the start: 12 units in, the
    // chevron is at half strength.
    const float fade = std::clamp(std::min(along, RUN - along) / 24.0f, 0.0f, 1.0f);
    std::array<V, 3> chev{V{x, -20}, V{x + TIP, 0}, V{x, 20}};
    c.polyline(chev, Color(1, 1, 1, 0.95f * fade), 6);
  }
}

void Decor::_finish(eng::Canvas& c) const {
  if (!route) return;
  const float hw = float(route->half_w(position().x)) + 30;
  // Whole squares only: a half width of 100 gives hw = 130 and 11 rows, ending 18 short of +hw.
  // The gap is under 22, less than the margin of 30, so the band still passes the road's edge.
  const int n = int(std::trunc(2 * hw / 22));
  const Color dark = Color::hex("1b1530");
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 2; ++j)
      c.rect({22.0f * j - 22, -hw + 22.0f * i, 22, 22},
             (i + j) % 2 == 0 ? eng::colors::WHITE : dark);
  const Color red = Color::hex("e8384f"), yellow = Color::hex("ffd84a");
  // The upper post comes first, so the nearer one is painted over it where they meet.
  for (int side : {-1, 1}) {
    V p{0, float(side) * (hw + 10)};
    c.rect({p.x - 6, p.y - 120, 12, 120}, INK);
    c.rect({p.x - 3, p.y - 118, 6, 116}, red);
    std::array<V, 3> flag{p + V{6, -118}, p + V{60, -100}, p + V{6, -82}};
    c.polygon(flag, yellow);
  }
}

}  // namespace tavro
