#pragma once
// A horizontal slider over a range, with a step: pressing anywhere on it jumps the grabber there
// and dragging (mouse or finger) moves it; every value it takes is snapped to the step and kept
// within the range. The look comes from the theme (`Theme::Slider`): a track box, the filled part
// of the track left of the grabber, and the grabber's picture. `value_changed` fires whenever the
// value changes, set by hand or dragged. With keyboard focus, Left and Right move it a step (a
// twentieth of the range when the step is finer).

#include "engine/signal.h"
#include "engine/ui/widget.h"

namespace eng {

class Slider : public Widget {
 public:
  Slider();

  // `max` below `min` is taken as `min`; a step <= 0 means no snapping.
  void set_range(double min, double max, double step = 0.0);
  double min_value() const { return _min; }
  double max_value() const { return _max; }
  double step() const { return _step; }
  void set_value(double v);
  double value() const { return _value; }
  // 0 at the left end, 1 at the right.
  double ratio() const;
  // `v` snapped to the step and clamped to the range.
  double snapped(double v) const;

  Signal<double> value_changed;

  bool pointer_input(const UiPointer& e) override;
  void pointer_cancelled() override { _dragging = false; }
  bool dragging() const { return _dragging; }
  bool key_input(const KeyEvent& e) override;

 protected:
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;
  bool takes_nav() const override { return true; }

 private:
  Vec2 _grabber_size() const;
  void _set_from_x(float x);

  double _min = 0.0;
  double _max = 1.0;
  double _step = 0.0;
  double _value = 0.0;
  bool _dragging = false;
};

}  // namespace eng
