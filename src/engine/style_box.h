#pragma once
// A flat style box, the look of panels, buttons and entries: a fill with rounded corners, a border
// with its own width on each side, content margins that tell a container where its content goes,
// and a soft drop shadow. Sides are indexed left, top, right, bottom; corners top-left, top-right,
// bottom-right, bottom-left.

#include <array>

#include "engine/color.h"
#include "engine/geom.h"

namespace eng {

class Canvas;

class StyleBox {
 public:
  enum Side { LEFT = 0, TOP = 1, RIGHT = 2, BOTTOM = 3 };

  StyleBox() = default;
  explicit StyleBox(Color bg, float radius = 0.0f) : bg(bg) { set_radius(radius); }

  StyleBox& set_radius(float r) { return radius.fill(r), *this; }
  StyleBox& set_border(float w, Color c) { return border.fill(w), border_color = c, *this; }
  StyleBox& set_margins(float l, float t, float r, float b) { return margin = {l, t, r, b}, *this; }
  StyleBox& set_shadow(Color c, float size, Vec2 offset = {}) {
    return shadow_color = c, shadow_size = size, shadow_offset = offset, *this;
  }

  // The part of `r` left for content once the margins are taken off.
  Rect content_rect(const Rect& r) const {
    return {r.x + margin[LEFT], r.y + margin[TOP], r.w - margin[LEFT] - margin[RIGHT],
            r.h - margin[TOP] - margin[BOTTOM]};
  }
  Vec2 min_size() const { return {margin[LEFT] + margin[RIGHT], margin[TOP] + margin[BOTTOM]}; }

  void draw(Canvas& c, const Rect& r) const;

  Color bg = colors::WHITE;
  std::array<float, 4> radius{};  // per corner
  std::array<float, 4> border{};  // per side
  Color border_color = colors::TRANSPARENT;
  std::array<float, 4> margin{};  // per side
  Color shadow_color = colors::TRANSPARENT;
  float shadow_size = 0.0f;
  Vec2 shadow_offset;
  bool anti_aliased = true;
  int corner_detail = 8;  // segments per rounded corner
};

}  // namespace eng
