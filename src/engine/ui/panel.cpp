/*
 * Every laid-out child is handed the same inner rectangle, so several children share it rather
 * than stack; width and height maxima are taken separately and may come from different children.
 */
#include "engine/ui/panel.h"

#include <algorithm>

#include "engine/canvas.h"
#include "engine/ui/box_container.h"

namespace eng {

Panel::Panel(const StyleBox& box) : _box(box) {}

Vec2 Panel::content_min_size() const {
  Vec2 m;
  for (Widget* w : laid_out_children(const_cast<Panel&>(*this))) {
    Vec2 c = w->min_size();
    m = {std::max(m.x, c.x), std::max(m.y, c.y)};
  }
  return m + _box.min_size();
}

void Panel::layout() {
  Rect inner = _box.content_rect(local_rect());
  for (Widget* w : laid_out_children(*this)) fit_child(*w, inner);
}

void Panel::draw(Canvas& c) {
  _box.draw(c, local_rect());
}

}  // namespace eng
