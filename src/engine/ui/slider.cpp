/*
 * Maps a horizontal position to a value, and the value back to a position for drawing. Presses,
 * drags and arrow keys end in set_value, which snaps and clamps, then redraws and emits when the
 * stored value differs. The grabber's size feeds the pointer mapping, the drawing and the minimum
 * size alike, so the three agree.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"

namespace eng {

Slider::Slider() = default;

void Slider::set_range(double min, double max, double step) {
  if (!std::isfinite(min)) min = 0;
  if (!std::isfinite(max) || max < min) max = min;
  _min = min, _max = max;
  _step = std::isfinite(step) && step > 0 ? step : 0.0;
  // Fits the current value to the new range and step, which may emit value_changed.
  set_value(_value);
  queue_redraw();
}

double Slider::snapped(double v) const {
  if (!std::isfinite(v)) v = _min;
  // Steps count from _min, not from zero. The clamp below still matters when the range is no whole
  // number of steps: over 0 to 10 by 4, the value 10 rounds to 3 steps, which is 12, and is
  // brought back to 10.
  if (_step > 0) v = _min + std::round((v - _min) / _step) * _step;
  return std::clamp(v, _min, _max);
}

void Slider::set_value(double v) {
  v = snapped(v);
  if (v == _value) return;
  _value = v;
  queue_redraw();
  value_changed.emit(_value);
}

double Slider::ratio() const {
  // An empty range reads as 0 instead of dividing by zero.
  return _max > _min ? (_value - _min) / (_max - _min) : 0.0;
}

Vec2 Slider::_grabber_size() const {
  const Theme& th = theme();
  const TextureRef& g =
      hovered() && th.slider.grabber_hovered ? th.slider.grabber_hovered : th.slider.grabber;
  Vec2 side = th.slider.grabber_size > 0 ? Vec2{th.slider.grabber_size, th.slider.grabber_size}
              : g                        ? g->size()
                                         : Vec2{24, 24};
  const float ppu = points_per_unit();
  return {Theme::at_least(side.x, th.slider.grabber_min_points, ppu),
          Theme::at_least(side.y, th.slider.grabber_min_points, ppu)};
}

void Slider::_set_from_x(float x) {
  // The grabber's centre travels between half its width from either end.
  float half = _grabber_size().x * 0.5f;
  float span = size().x - 2 * half;
  // With a width of 220 and a grabber 20 wide, half is 10 and span 200, so x = 60 gives k = 0.25.
  double k = span > 0 ? std::clamp((x - half) / span, 0.0f, 1.0f) : 0.0;
  set_value(_min + k * (_max - _min));
}

bool Slider::pointer_input(const UiPointer& e) {
  using K = PointerEvent::Kind;
  switch (e.kind) {
    case K::Down:
      if (!e.inside) return false;
      _dragging = true;
      _set_from_x(e.pos.x);
      return true;
    case K::Motion:
      if (_dragging) _set_from_x(e.pos.x);
      return _dragging;
    case K::Up:
      if (!_dragging) return false;
      _set_from_x(e.pos.x);
      _dragging = false;
      return true;
    case K::Wheel:
      return false;
  }
  return false;
}

Vec2 Slider::content_min_size() const {
  const Theme& th = theme();
  Vec2 g = _grabber_size();
  float track = th.slider.track.min_size().y;
  return {g.x * 2, std::max(g.y, track)};
}

void Slider::draw(Canvas& c) {
  const Theme& th = theme();
  Vec2 g = _grabber_size();
  float track_h = std::max(th.slider.track.min_size().y, 4.0f);
  float cy = size().y * 0.5f;
  Rect track{0, std::round(cy - track_h * 0.5f), size().x, track_h};
  th.slider.track.draw(c, track);
  float half = g.x * 0.5f;
  float gx = half + float(ratio()) * std::max(0.0f, size().x - 2 * half);
  float fill_h = std::max(th.slider.fill.min_size().y, 4.0f);
  Rect fill{0, std::round(cy - fill_h * 0.5f), gx, fill_h};
  if (fill.w > 0) th.slider.fill.draw(c, fill);
  const TextureRef& tex =
      hovered() && th.slider.grabber_hovered ? th.slider.grabber_hovered : th.slider.grabber;
  Rect gr{std::round(gx - half), std::round(cy - g.y * 0.5f), g.x, g.y};
  if (tex) {
    c.texture_rect(tex, gr);
  } else {
    c.circle(gr.center(), g.x * 0.5f, colors::WHITE);
  }
  draw_focus_ring(c);
}

bool Slider::key_input(const KeyEvent& e) {
  if (!e.down || (e.key != SDLK_LEFT && e.key != SDLK_RIGHT)) return false;
  const double coarse = (_max - _min) / 20.0;
  const double by = std::max(_step, coarse);
  // The move may land between steps and is snapped: over 0 to 100 by 2, by is 5, so Right takes 0
  // to round(2.5) * 2 = 6.
  set_value(_value + (e.key == SDLK_RIGHT ? by : -by));
  return true;
}

}  // namespace eng
