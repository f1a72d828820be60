#include "engine/style_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/canvas.h"

namespace eng {

namespace {
struct Outline {
  std::vector<Vec2> pts;
  std::vector<Vec2> normals;
};

// A rounded rectangle, clockwise on screen from the left end of the top-left corner. Each corner
// has the same number of points whatever its radius (a square corner repeats its point with the
// normal swinging round), so two outlines can be joined point by point into a band.
Outline rounded(const Rect& r, const std::array<float, 4>& rx, const std::array<float, 4>& ry,
                int detail) {
  Outline o;
  const Vec2 centers[4] = {{r.x + rx[0], r.y + ry[0]},
                           {r.x + r.w - rx[1], r.y + ry[1]},
                           {r.x + r.w - rx[2], r.y + r.h - ry[2]},
                           {r.x + rx[3], r.y + r.h - ry[3]}};
  const float start[4] = {PI, 1.5f * PI, 0.0f, 0.5f * PI};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i <= detail; ++i) {
      float a = start[k] + 0.5f * PI * float(i) / float(detail);
      Vec2 d = Vec2::from_angle(a);
      o.pts.push_back(centers[k] + Vec2{d.x * rx[std::size_t(k)], d.y * ry[std::size_t(k)]});
      o.normals.push_back(d);
    }
  }
  return o;
}
}  // namespace

void StyleBox::draw(Canvas& c, const Rect& r) const {
  if (r.w <= 0 || r.h <= 0) return;
  const int detail = std::clamp(corner_detail, 1, 32);
  const float fringe = anti_aliased ? c.fringe() : 0.0f;
  const float limit = std::min(r.w, r.h) * 0.5f;
  std::array<float, 4> rad{};
  for (std::size_t i = 0; i < 4; ++i) rad[i] = std::clamp(radius[i], 0.0f, limit);

  if (shadow_color.a > 0.0f && (shadow_size > 0.0f || shadow_offset != Vec2{})) {
    // The shadow is the box moved by the offset, fading to clear over `shadow_size` outside it.
    Rect sr{r.x + shadow_offset.x, r.y + shadow_offset.y, r.w, r.h};
    Outline in = rounded(sr, rad, rad, detail);
    c.convex_fill(in.pts, in.normals, shadow_color, 0.0f);
    if (shadow_size > 0.0f) {
      // A band of no width whose fringe is the whole fade, from the box's edge outwards.
      std::vector<Vec2> mid(in.pts.size());
      for (std::size_t i = 0; i < mid.size(); ++i)
        mid[i] = in.pts[i] + in.normals[i] * (shadow_size * 0.5f);
      c.band(mid, in.normals, in.pts, shadow_color, shadow_size);
    }
  }

  Outline outer = rounded(r, rad, rad, detail);
  const bool has_border = border_color.a > 0.0f &&
                          std::any_of(border.begin(), border.end(), [](float w) { return w > 0; });
  if (!has_border) {
    c.convex_fill(outer.pts, outer.normals, bg, fringe);
    return;
  }
  const float bl = std::max(border[LEFT], 0.0f), bt = std::max(border[TOP], 0.0f),
              br = std::max(border[RIGHT], 0.0f), bb = std::max(border[BOTTOM], 0.0f);
  Rect ir{r.x + bl, r.y + bt, r.w - bl - br, r.h - bt - bb};
  if (ir.w <= 0 || ir.h <= 0) {
    c.convex_fill(outer.pts, outer.normals, border_color, fringe);
    return;
  }
  std::array<float, 4> irx = {std::max(rad[0] - bl, 0.0f), std::max(rad[1] - br, 0.0f),
                              std::max(rad[2] - br, 0.0f), std::max(rad[3] - bl, 0.0f)};
  std::array<float, 4> iry = {std::max(rad[0] - bt, 0.0f), std::max(rad[1] - bt, 0.0f),
                              std::max(rad[2] - bb, 0.0f), std::max(rad[3] - bb, 0.0f)};
  Outline inner = rounded(ir, irx, iry, detail);
  c.band(outer.pts, outer.normals, inner.pts, border_color, fringe);
  c.convex_fill(inner.pts, inner.normals, bg, 0.0f);
}

}  // namespace eng
