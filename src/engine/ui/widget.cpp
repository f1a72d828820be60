/*
 * Sizes, places and tracks the state of widgets. The minimum size feeds both anchored placement
 * and container slots, and each ends in `set_rect`, which reports a resize only when the size
 * differs. Theme, scale and focus requests go through the scene's gui when there is one, with
 * plain defaults otherwise. Hover, focus and disabled changes call their hooks only on a real
 * change.
 */
#include "engine/ui/widget.h"

#include <algorithm>

#include "engine/canvas.h"
#include "engine/ui/gui.h"

namespace eng {

Widget::Widget() = default;

Widget::~Widget() = default;

void Widget::set_size(Vec2 s) {
  // Negative sizes become zero before the comparison, so repeating one does not call `resized()`
  // again.
  s = {std::max(0.0f, s.x), std::max(0.0f, s.y)};
  if (s == _size) return;
  _size = s;
  resized();
}

void Widget::set_rect(const Rect& r) {
  set_position(r.pos());
  set_size(r.size());
}

Vec2 Widget::min_size() const {
  // Kept for the rest of the gui's layout pass (see Gui::layout_pass).
  const Gui* g = gui();
  // Pass 0 turns the cache off. Within one nonzero pass the first result stands, even if the
  // content or custom minimum changes after it.
  const unsigned long pass = g ? g->layout_pass() : 0;
  if (pass != 0 && _min_pass == pass) return _min_cache;
  Vec2 c = content_min_size();
  Vec2 m{std::max(c.x, _custom_min.x), std::max(c.y, _custom_min.y)};
  if (touch_target()) {
    // A finger needs the same room whatever the units: more of them on a small screen.
    const float ppu = points_per_unit(), pts = theme().min_touch_points;
    m = {Theme::at_least(m.x, pts, ppu), Theme::at_least(m.y, pts, ppu)};
  }
  if (pass != 0) _min_cache = m, _min_pass = pass;
  return m;
}

void Widget::set_anchors(float l, float t, float r, float b) {
  _anchor[0] = l, _anchor[1] = t, _anchor[2] = r, _anchor[3] = b;
  _anchored = true;
}

void Widget::set_offsets(float l, float t, float r, float b) {
  _offset[0] = l, _offset[1] = t, _offset[2] = r, _offset[3] = b;
  _anchored = true;
}

void Widget::set_full_rect() {
  set_anchors(0, 0, 1, 1);
  set_offsets(0, 0, 0, 0);
}

Rect Widget::anchored_rect(Vec2 parent) const {
  float x0 = parent.x * _anchor[0] + _offset[0];
  float y0 = parent.y * _anchor[1] + _offset[1];
  float x1 = parent.x * _anchor[2] + _offset[2];
  float y1 = parent.y * _anchor[3] + _offset[3];
  // Too small for its content: grow it around the anchors' own choice of side (a widget
  // anchored to the right grows to the left).
  Vec2 m = min_size();
  if (x1 - x0 < m.x) {
    float grow = m.x - (x1 - x0);
    // Equal anchors share out the growth: with both at 1 in a parent 200 wide, offsets -50 and 0
    // and a minimum of 80, 150..200 becomes 120..200. Differing anchors give 0, so the far edge
    // moves.
    float k = _anchor[0] == _anchor[2] ? _anchor[0] : 0.0f;
    x0 -= grow * k, x1 += grow * (1 - k);
  }
  if (y1 - y0 < m.y) {
    float grow = m.y - (y1 - y0);
    float k = _anchor[1] == _anchor[3] ? _anchor[1] : 0.0f;
    y0 -= grow * k, y1 += grow * (1 - k);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void Widget::set_disabled(bool on) {
  if (on == _disabled) return;
  _disabled = on;
  if (on) {
    // `_disabled` is already set here, so code called from these steps sees the new state. The
    // press is cancelled even without a gui.
    if (Gui* g = gui()) g->forget(this);
    pointer_cancelled();
  }
  disabled_changed();
}

void Widget::grab_focus() {
  if (Gui* g = gui()) g->set_focus(this);
}

void Widget::release_focus() {
  // The `_focused` test keeps this from clearing focus that another widget holds.
  if (Gui* g = gui(); g && _focused) g->set_focus(nullptr);
}

const Theme& Widget::theme() const {
  // Starts at this widget itself and steps over ancestors that are not widgets.
  for (const Item* p = this; p; p = p->parent())
    if (auto* w = dynamic_cast<const Widget*>(p); w && w->_theme) return *w->_theme;
  if (Gui* g = gui(); g && g->theme()) return *g->theme();
  return Theme::fallback();
}

Gui* Widget::gui() const {
  return scene() ? Gui::of(*scene()) : nullptr;
}

float Widget::points_per_unit() const {
  const Gui* g = gui();
  return g ? g->points_per_unit() : 1.0f;
}

void Widget::layout() {
  for_each_child_widget(*this, [&](Widget& w) {
    if (w.anchored()) {
      w.set_rect(w.anchored_rect(_size));
    } else {
      Vec2 m = w.min_size();
      // Only grows: a widget keeps its larger size when its minimum later drops.
      w.set_size({std::max(w.size().x, m.x), std::max(w.size().y, m.y)});
    }
  });
}

void Widget::fit_child(Widget& child, const Rect& slot) {
  Vec2 m = child.min_size();
  auto place = [](Align a, float start, float room, float need, float& pos, float& len) {
    // A child that needs more than the slot starts at the slot's edge and overflows its end,
    // whatever its alignment.
    if (a == Align::Fill || need >= room) {
      pos = start, len = std::max(room, need);
      return;
    }
    len = need;
    // Center with start 10, room 100 and need 40 gives 10 + 30 = 40; End gives 70.
    pos = a == Align::Begin    ? start
          : a == Align::Center ? start + (room - need) * 0.5f
                               : start + room - need;
  };
  float x, w, y, h;
  place(child._h_align, slot.x, slot.w, m.x, x, w);
  place(child._v_align, slot.y, slot.h, m.y, y, h);
  child.set_rect({x, y, w, h});
}

void Widget::draw_focus_ring(Canvas& c) const {
  if (!_focused) return;
  const Theme& th = theme();
  const float o = th.focus_outset;
  th.focus_ring.draw(c, {-o, -o, _size.x + 2 * o, _size.y + 2 * o});
}

void Widget::_set_hovered(bool on) {
  if (on == _hovered) return;
  _hovered = on;
  hover_changed();
}

void Widget::_set_focused(bool on) {
  if (on == _focused) return;
  _focused = on;
  focus_changed();
}

}  // namespace eng
