#pragma once
// Holds its children at their minimum size in its middle (a dialog in the centre of a screen).

#include "engine/ui/widget.h"

namespace eng {

class CenterBox : public Widget {
 public:
  CenterBox() { set_mouse_filter(MouseFilter::Pass); }
  void layout() override;

 protected:
  Vec2 content_min_size() const override;
};

}  // namespace eng
