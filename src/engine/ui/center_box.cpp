/*
 * Stacks the laid-out children on one shared centre, so its minimum is the largest width and the
 * largest height among them, which may come from different children.
 */
#include "engine/ui/center_box.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/box_container.h"

namespace eng {

Vec2 CenterBox::content_min_size() const {
  Vec2 m;
  for (Widget* w : laid_out_children(const_cast<CenterBox&>(*this))) {
    Vec2 c = w->min_size();
    m = {std::max(m.x, c.x), std::max(m.y, c.y)};
  }
  return m;
}

void CenterBox::layout() {
  for (Widget* w : laid_out_children(*this)) {
    Vec2 m = w->min_size();
    // Rounding keeps offsets whole: 101 wide around a 50-wide child gives 25.5, placed at 26.
    w->set_rect(
        {std::round((size().x - m.x) * 0.5f), std::round((size().y - m.y) * 0.5f), m.x, m.y});
  }
}

}  // namespace eng
