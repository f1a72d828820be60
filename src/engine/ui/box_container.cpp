/*
 * Places the visible children of a box one after another along its main axis. content_min_size
 * adds up their minimum lengths and gaps, and layout turns the real size into slots which
 * fit_child applies. Both take their children from laid_out_children, so they agree on which ones
 * count.
 */
#include "engine/ui/box_container.h"

#include <algorithm>
#include <vector>

namespace eng {

std::vector<Widget*> laid_out_children(Item& item) {
  std::vector<Widget*> out;
  for_each_child_widget(item, [&](Widget& w) {
    if (w.visible() && !w.queued_for_free()) out.push_back(&w);
  });
  return out;
}

BoxContainer::BoxContainer(bool vertical, float separation)
    : _vertical(vertical), _sep(separation) {
  set_mouse_filter(MouseFilter::Pass);
}

Vec2 BoxContainer::content_min_size() const {
  auto kids = laid_out_children(const_cast<BoxContainer&>(*this));
  float along = 0, across = 0;
  for (Widget* w : kids) {
    Vec2 m = w->min_size();
    along += _vertical ? m.y : m.x;
    across = std::max(across, _vertical ? m.x : m.y);
  }
  // A negative gap shortens the sum: two children of 40 with a gap of -10 need 70. The clamp below
  // covers overlaps larger than the children.
  if (!kids.empty()) along += _sep * float(kids.size() - 1);
  along = std::max(0.0f, along);
  return _vertical ? Vec2{across, along} : Vec2{along, across};
}

void BoxContainer::layout() {
  auto kids = laid_out_children(*this);
  // Also keeps the unsigned size() - 1 below from wrapping round.
  if (kids.empty()) return;
  const float total = _vertical ? size().y : size().x;
  const float across = _vertical ? size().x : size().y;
  std::vector<float> len(kids.size());
  std::vector<bool> grows(kids.size());
  float fixed = _sep * float(kids.size() - 1);
  int growing = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Vec2 m = kids[i]->min_size();
    len[i] = _vertical ? m.y : m.x;
    grows[i] = _vertical ? kids[i]->v_expand() : kids[i]->h_expand();
    if (grows[i])
      ++growing;
    else
      fixed += len[i];
  }
  // Equal shares for the expanding children; one whose minimum is larger than its share keeps
  // its minimum and leaves the sharing.
  float used = fixed;
  if (growing > 0) {
    std::vector<bool> sharing = grows;
    bool again = true;
    // Each child that drops out shrinks the share of the others, so the test repeats until a pass
    // removes nobody. With 300 to share and minimums of 150, 20 and 20, the first share is 100;
    // the first child keeps 150 and the other two get 75 each. A repeat needs growing to have
    // dropped, so the loop ends.
    while (again && growing > 0) {
      again = false;
      float share = (total - fixed) / float(growing);
      for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!sharing[i]) continue;
        float m = _vertical ? kids[i]->min_size().y : kids[i]->min_size().x;
        if (m > share) {
          sharing[i] = false, fixed += m, --growing, len[i] = m, again = true;
        }
      }
    }
    float share = growing > 0 ? (total - fixed) / float(growing) : 0.0f;
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (sharing[i]) len[i] = std::max(0.0f, share);
    used = 0;
    for (float l : len) used += l;
    used += _sep * float(kids.size() - 1);
  }
  float pos = 0;
  // When the children need more than the box has, they start at 0 and run past its end, whatever
  // the alignment.
  if (used < total) {
    float k = _align == Align::Center ? 0.5f : _align == Align::End ? 1.0f : 0.0f;
    pos = (total - used) * k;
  }
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Rect slot = _vertical ? Rect{0, pos, across, len[i]} : Rect{pos, 0, len[i], across};
    fit_child(*kids[i], slot);
    pos += len[i] + _sep;
  }
}

}  // namespace eng
