#pragma once
// A style box behind its children, which fill the box's content area (inside its margins). It is
// as small as the box's margins plus its largest child, so a panel wraps whatever it holds.

#include "engine/style_box.h"
#include "engine/ui/widget.h"

namespace eng {

class Panel : public Widget {
 public:
  explicit Panel(const StyleBox& box = {});

  void set_box(const StyleBox& b) { _box = b, queue_redraw(); }
  const StyleBox& box() const { return _box; }

  void layout() override;

 protected:
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;

 private:
  StyleBox _box;
};

}  // namespace eng
