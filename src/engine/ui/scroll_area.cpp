#include "engine/ui/scroll_area.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "engine/style_box.h"
#include "engine/ui/box_container.h"

namespace eng {

ScrollArea::ScrollArea() {
  _bar = add<Item>();
  _bar->set_z(1);
  _bar->set_draw([this](Canvas& c) {
    float max = max_scroll();
    if (max <= 0 || size().y <= 0) return;
    float h = std::max(24.0f, size().y * size().y / _content_h);
    float y = (size().y - h) * (_scroll / max);
    StyleBox(Color{1, 1, 1, 0.35f}, 3).draw(c, {size().x - 6, y, 5, h});
  });
}

Widget* ScrollArea::_content() const {
  auto kids = laid_out_children(const_cast<ScrollArea&>(*this));
  return kids.empty() ? nullptr : kids.front();
}

Vec2 ScrollArea::content_min_size() const {
  // As wide as the content and its bar: its height is what scrolling is for.
  Widget* c = _content();
  return c ? Vec2{c->min_size().x + BAR_SPACE, 0} : Vec2{};
}

float ScrollArea::max_scroll() const {
  return std::max(0.0f, _content_h - size().y);
}

void ScrollArea::set_scroll(float y) {
  y = std::clamp(y, 0.0f, max_scroll());
  if (y == _scroll) return;
  _scroll = y;
  if (Widget* c = _content()) c->set_position({0, -std::round(_scroll)});
  _bar->queue_redraw();
}

void ScrollArea::resized() {
  set_clip(local_rect());
  _bar->queue_redraw();
}

void ScrollArea::layout() {
  Widget* c = _content();
  if (!c) return;
  _content_h = std::max(c->min_size().y, size().y);
  _scroll = std::clamp(_scroll, 0.0f, max_scroll());
  // Content that scrolls leaves a strip at the right for the bar.
  float w = max_scroll() > 0 ? std::max(c->min_size().x, size().x - BAR_SPACE) : size().x;
  c->set_rect({0, -std::round(_scroll), w, _content_h});
  _bar->queue_redraw();
}

void ScrollArea::child_focused(Widget& w) {
  // Where the widget sits in the area's own units, with the current scroll.
  const float top = to_local(w.to_global({0, 0})).y;
  const float bottom = top + w.size().y;
  const float margin = 8.0f;
  if (top < margin)
    set_scroll(_scroll + top - margin);
  else if (bottom > size().y - margin)
    set_scroll(_scroll + bottom - (size().y - margin));
  _velocity = 0.0f;
}

void ScrollArea::child_pressed(const UiPointer& e) {
  _velocity = 0;  // a finger on a gliding list holds it still
  _watching = true;
  _press = e.pos;
}

bool ScrollArea::intercept_drag(const UiPointer& e) {
  if (!_watching || !e.pressed || max_scroll() <= 0) return false;
  if (std::fabs(e.pos.y - _press.y) < DRAG_START) return false;
  _watching = false;
  _start_drag(e.pos.y);
  return true;
}

void ScrollArea::_start_drag(float y) {
  _dragging = true, _watching = false;
  _last_y = y;
  _velocity = 0, _moved = 0;
  set_updating(true);
}

void ScrollArea::update(double dt) {
  if (dt <= 0) return;
  const float k = float(dt);
  if (_dragging) {
    // The finger's speed, smoothed over the last few frames, is what a fling carries on with.
    _velocity = lerp(_velocity, _moved / k, 0.5f);
    _moved = 0;
    return;
  }
  if (std::fabs(_velocity) < FLING_STOP) {
    _velocity = 0;
    set_updating(false);
    return;
  }
  float before = _scroll;
  set_scroll(_scroll + _velocity * k);
  if (_scroll == before) _velocity = 0;  // ran into an end
  _velocity *= std::exp(-FLING_DECAY * k);
}

bool ScrollArea::pointer_input(const UiPointer& e) {
  using K = PointerEvent::Kind;
  switch (e.kind) {
    case K::Wheel:
      if (max_scroll() <= 0 || e.wheel.y == 0) return false;
      _velocity = 0;
      set_scroll(_scroll - e.wheel.y * WHEEL_STEP);
      return true;
    case K::Down:
      if (!e.inside) return false;
      _start_drag(e.pos.y);
      return true;
    case K::Motion:
      if (!_dragging) return false;
      set_scroll(_scroll - (e.pos.y - _last_y));
      _moved -= e.pos.y - _last_y;
      _last_y = e.pos.y;
      return true;
    case K::Up:
      if (!_dragging) return false;
      _dragging = false;
      return true;
  }
  return false;
}

}  // namespace eng
