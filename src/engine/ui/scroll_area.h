#pragma once
// A window onto a column taller than itself. Its first child widget is as wide as the area and at
// least as tall; the rest of it is reached with the mouse wheel or by dragging with a finger (or
// the held mouse), also when the drag starts on a button inside: once the pointer has moved far
// enough up or down, the area takes the drag over and the button lets go without firing. Content
// outside the area is clipped. Let go while moving, the view glides on and slows down, as a phone
// user expects. A thin bar at the right shows where the view is.

#include "engine/ui/widget.h"

namespace eng {

class ScrollArea : public Widget {
 public:
  // Movement, in units, after which a press on the content becomes a scroll.
  static constexpr float DRAG_START = 12.0f;
  static constexpr float WHEEL_STEP = 60.0f;
  // Width kept free at the right for the bar while the content scrolls.
  static constexpr float BAR_SPACE = 14.0f;
  // A fling slows by e^-FLING_DECAY per second and stops below FLING_STOP units per second.
  static constexpr float FLING_DECAY = 4.0f;
  static constexpr float FLING_STOP = 20.0f;

  ScrollArea();

  float scroll() const { return _scroll; }
  void set_scroll(float y);
  // How far down the view can go.
  float max_scroll() const;

  void layout() override;
  bool pointer_input(const UiPointer& e) override;
  bool intercept_drag(const UiPointer& e) override;
  void child_pressed(const UiPointer& e) override;
  // Scrolls just enough to show the widget that took keyboard focus.
  void child_focused(Widget& w) override;
  void pointer_cancelled() override { _dragging = false; }
  void update(double dt) override;
  // Units per second the view still travels after a fling (0 at rest).
  float fling_speed() const { return _velocity; }

 protected:
  Vec2 content_min_size() const override;
  void resized() override;

 private:
  Widget* _content() const;
  void _start_drag(float y);

  float _scroll = 0.0f;
  float _content_h = 0.0f;
  bool _dragging = false;
  bool _watching = false;
  Vec2 _press;
  float _last_y = 0.0f;
  float _velocity = 0.0f;
  float _moved = 0.0f;  // scrolled by the drag since the last frame
  Item* _bar = nullptr;
};

}  // namespace eng
