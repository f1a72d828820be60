#include "ui/stars.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "ui/ui_kit.h"

namespace tavro {

Stars::Stars(int n, float radius) : _count(n), _r(radius) {
  set_min_size({6.6f * radius, 2.2f * radius});
  set_mouse_filter(eng::MouseFilter::Ignore);
}

int Stars::filled() const {
  return std::clamp(_count, 0, 3);
}

void Stars::draw_star(eng::Canvas& c, eng::Vec2 center, float r, const eng::Color& col,
                      const eng::Color& outline) {
  auto ring = [&](float tip, float inner) {
    eng::Vec2 pts[10];
    for (int i = 0; i < 10; ++i) {
      float a = -eng::PI / 2 + float(i) * eng::PI / 5;
      pts[i] = center + eng::Vec2::from_angle(a) * (i % 2 == 0 ? tip : inner);
    }
    return std::to_array(pts);
  };
  if (outline.a > 0) {
    auto o = ring(r + 3, 0.45f * r + 3);
    c.polygon(o, outline);
  }
  auto s = ring(r, 0.45f * r);
  c.polygon(s, col);
}

void Stars::draw(eng::Canvas& c) {
  for (int i = 0; i < 3; ++i) {
    eng::Vec2 at{1.1f * _r + 2.2f * _r * float(i), 1.1f * _r};
    if (i < _count)
      draw_star(c, at, _r, UiKit::YELLOW, UiKit::INK);
    else
      draw_star(c, at, _r, eng::Color{1, 1, 1, 0.18f}, eng::colors::TRANSPARENT);
  }
}

}  // namespace tavro
