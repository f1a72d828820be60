#include "engine/ui/toggle.h"

#include <algorithm>

#include "engine/canvas.h"
#include "engine/style_box.h"

namespace eng {

Toggle::Toggle(bool on) : _on(on) {}

void Toggle::set_on(bool on) {
  if (on == _on) return;
  _on = on;
  queue_redraw();
}

bool Toggle::pointer_input(const UiPointer& e) {
  using K = PointerEvent::Kind;
  if (e.kind == K::Down) {
    if (!e.inside) return false;
    _down = true;
    return true;
  }
  if (e.kind == K::Up && _down) {
    _down = false;
    if (e.inside) {
      _on = !_on;
      queue_redraw();
      toggled.emit(_on);
    }
    return true;
  }
  return e.kind == K::Motion && _down;
}

bool Toggle::activate() {
  _on = !_on;
  queue_redraw();
  toggled.emit(_on);
  return true;
}

void Toggle::draw(Canvas& c) {
  const Theme& th = theme();
  // The switch keeps its own proportions, centred vertically and at the left of its rectangle.
  const float least = Theme::at_least(36.0f, th.toggle.min_points, points_per_unit());
  float h = std::min(size().y, least), w = std::min(size().x, h * 1.8f);
  Rect track{0, (size().y - h) * 0.5f, w, h};
  Color col = _on ? th.toggle.on : th.toggle.off;
  if (disabled()) col = col.alpha_mul(0.5f);
  StyleBox(col, h * 0.5f).draw(c, track);
  float r = h * 0.5f - 4;
  float cx = _on ? track.x + w - h * 0.5f : track.x + h * 0.5f;
  c.circle({cx, track.center().y + 1.5f}, r, Color{0, 0, 0, 0.18f});
  c.circle({cx, track.center().y}, r, th.toggle.knob);
  if (has_focus()) {
    // The ring goes round the switch itself, not the room it was given.
    const float o = th.focus_outset;
    th.focus_ring.draw(c, {track.x - o, track.y - o, track.w + 2 * o, track.h + 2 * o});
  }
}

}  // namespace eng
