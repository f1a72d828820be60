#include "ui/stars.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "look/pal.h"
#include "ui/ui_kit.h"

namespace tavro {

Stars::Stars(int n, float radius) : _count(n), _r(radius), _lit(filled()) {
  set_min_size({6.6f * radius, 2.2f * radius});
  set_mouse_filter(eng::MouseFilter::Ignore);
}

int Stars::filled() const {
  return std::clamp(_count, 0, 3);
}

void Stars::light(int n, float pop) {
  n = std::clamp(n, 0, filled());
  if (n == _lit && pop == _pop) return;
  _lit = n;
  _pop = pop;
  queue_redraw();
}

void Stars::draw(eng::Canvas& c) {
  for (int i = 0; i < 3; ++i) {
    eng::Vec2 at{1.1f * _r + 2.2f * _r * float(i), 1.1f * _r};
    if (i < _lit)
      Pal::draw_star(c, at, i + 1 == _lit ? _r * _pop : _r, UiKit::YELLOW, UiKit::INK);
    else
      // A pale star in a dark rim: one reads on the night panels, the other on the light cards.
      Pal::draw_star(c, at, _r, eng::Color{1, 1, 1, 0.22f}, eng::Color{0.04f, 0.07f, 0.2f, 0.4f});
  }
}

}  // namespace tavro
