#pragma once
// A rectangle of one colour over the widget's area: the dimming behind a pause overlay, a plain
// backing. It stops the pointer by default, so what lies under a dimmed screen cannot be pressed.
//
// It draws as a small white picture tinted and stretched over the area rather than as a plain
// shape: SDL's software renderer crashes on a large plain rectangle that shares a batch with a
// picture, and headless runs use that renderer.

#include "engine/texture.h"
#include "engine/ui/widget.h"

namespace eng {

class ColorRect : public Widget {
 public:
  explicit ColorRect(const Color& c = colors::WHITE) : _color(c) {}

  void set_color(const Color& c) { _color = c, queue_redraw(); }
  const Color& color() const { return _color; }

 protected:
  void draw(Canvas& c) override;

 private:
  Color _color;
};

}  // namespace eng
