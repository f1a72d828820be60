// Strokes of the recording canvas: polylines with a width and mitred joins, and the lines, arcs
// and rectangle outlines built on them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/canvas.h"

namespace eng {

void Canvas::polyline(std::span<const Vec2> pts, const Color& c, float width, bool closed) {
  _stroke(pts, c, width, closed);
}

void Canvas::line(Vec2 a, Vec2 b, const Color& c, float width) {
  Vec2 pts[2] = {a, b};
  _stroke(pts, c, width, false);
}

void Canvas::rect_outline(const Rect& r, const Color& c, float width) {
  Vec2 pts[4] = {r.pos(), {r.x + r.w, r.y}, r.end(), {r.x, r.y + r.h}};
  _stroke(pts, c, width, true);
}

void Canvas::arc(Vec2 center, float radius, float a0, float a1, int points, const Color& c,
                 float width) {
  if (!(radius > 0.0f)) return;
  const bool full = std::fabs(a1 - a0) >= TAU - 1e-4f;
  if (points == 0) {
    // As many as a circle of that size on screen takes, for the part of the turn swept.
    const float det = std::sqrt(std::fabs(_xf.determinant()));
    const float per_pixel = _fringe > 0.0f ? _fringe : 1.0f;
    const float outer = radius + 0.5f * width;
    const int whole = circle_segments(outer * std::max(det, 1e-3f) / per_pixel);
    const float part = std::min(std::fabs(a1 - a0) / TAU, 1.0f);
    points = std::max(2, int(std::ceil(float(whole) * part)) + 1);
  }
  if (points < 2) return;
  std::vector<Vec2> pts;
  pts.reserve(std::size_t(points));
  for (int i = 0; i < points; ++i) {
    float a = a0 + (a1 - a0) * float(i) / float(points - 1);
    pts.push_back(center + Vec2::from_angle(a) * radius);
  }
  // The last point of a full turn lies on the first; closing the ring joins them with a mitre.
  if (full && pts.size() > 2) pts.pop_back();
  _stroke(pts, c, width, full);
}

namespace {
// Whether every point strictly between a and b lies within `tol` of the segment from a to b.
bool within(const std::vector<Vec2>& pts, std::size_t a, std::size_t b, float tol) {
  const Vec2 p = pts[a], d = pts[b] - p;
  const float len2 = d.length_sq();
  if (len2 <= 1e-12f) return false;
  for (std::size_t i = a + 1; i < b; ++i) {
    const Vec2 q = pts[i] - p;
    const float t = (q.x * d.x + q.y * d.y) / len2;
    if (t <= 0.0f || t >= 1.0f) return false;  // the line turns back on itself
    const float cr = q.x * d.y - q.y * d.x;
    if (cr * cr > tol * tol * len2) return false;
  }
  return true;
}
}  // namespace

void Canvas::_straighten(std::vector<Vec2>& pts, float tol, bool closed) {
  if (pts.size() < (closed ? 4u : 3u) || !(tol > 0.0f)) return;
  constexpr std::size_t SPAN = 32;
  // A closed outline runs back to its first point, which stays.
  if (closed) pts.push_back(pts.front());
  std::vector<Vec2> out;
  out.reserve(pts.size());
  out.push_back(pts[0]);
  std::size_t from = 0;
  for (std::size_t j = 2; j < pts.size(); ++j) {
    if (j - from <= SPAN && within(pts, from, j, tol)) continue;
    from = j - 1;
    out.push_back(pts[from]);
  }
  if (!closed) out.push_back(pts.back());
  // Fewer than three corners would leave no outline: keep it as it was.
  if (closed && out.size() < 3) {
    pts.pop_back();
    return;
  }
  pts = std::move(out);
}

void Canvas::_stroke(std::span<const Vec2> in, const Color& c, float width, bool closed) {
  if (c.a <= 0.0f || !(width > 0.0f)) return;
  std::vector<Vec2> pts;
  pts.reserve(in.size());
  for (const Vec2& p : in) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (pts.empty() || (p - pts.back()).length_sq() > 1e-10f) pts.push_back(p);
  }
  if (closed && pts.size() > 2 && (pts.front() - pts.back()).length_sq() <= 1e-10f) pts.pop_back();
  // Points that bend the line by less than a tenth of the fringe (a tenth of a pixel) are left
  // out: a gently curving line sampled every few units keeps its look with far fewer pieces.
  if (_fringe > 0.0f) _straighten(pts, 0.1f * _scaled_fringe(), closed);
  const std::size_t n = pts.size();
  if (n < 2) return;
  if (n == 2) closed = false;
  const std::size_t edges = closed ? n : n - 1;

  std::vector<Vec2> en(edges);
  for (std::size_t i = 0; i < edges; ++i) {
    Vec2 e = (pts[(i + 1) % n] - pts[i]).normalized();
    en[i] = {e.y, -e.x};
  }
  std::vector<Vec2> pn(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!closed && i == 0) {
      pn[i] = en[0];
    } else if (!closed && i == n - 1) {
      pn[i] = en[edges - 1];
    } else {
      Vec2 n0 = en[(i + edges - 1) % edges], n1 = en[i % edges];
      Vec2 dm = (n0 + n1) * 0.5f;
      float d2 = dm.length_sq();
      pn[i] = d2 < 1e-6f ? n0 : dm * std::min(1.0f / d2, 4.0f);
    }
  }

  _begin(nullptr);
  const float f = _scaled_fringe();
  const std::uint32_t base = std::uint32_t(_verts.size());
  const float hw = width * 0.5f;
  if (f <= 0.0f) {
    const Rgba8 col = Rgba8::from(c);
    for (std::size_t i = 0; i < n; ++i) {
      _vertex(pts[i] + pn[i] * hw, col);
      _vertex(pts[i] - pn[i] * hw, col);
    }
    for (std::uint32_t i = 0; i < edges; ++i) {
      std::uint32_t a = base + i * 2, b = base + std::uint32_t((i + 1) % n) * 2;
      _tri(a, a + 1, b + 1);
      _tri(a, b + 1, b);
    }
    return;
  }
  // A stroke thinner than the fringe keeps the fringe's width and fades instead, on both sides.
  const float core = std::max(hw - f * 0.5f, 0.0f), outer = core + f;
  const Color shown = width < f ? c.alpha_mul(width / f) : c;
  const Rgba8 solid = Rgba8::from(shown), clear = Rgba8::from(shown.with_alpha(0));
  const bool left = _stroke_edges != StrokeEdges::Right || core <= 0.0f;
  const bool right = _stroke_edges != StrokeEdges::Left || core <= 0.0f;
  // Across the line from its left side: the offsets along the point's normal and their colours.
  float offs[4];
  Rgba8 cols[4];
  std::uint32_t m = 0;
  auto across = [&](float o, Rgba8 col) { offs[m] = o, cols[m] = col, ++m; };
  if (left) {
    across(outer, clear);
    across(core, solid);
  } else {
    across(hw, solid);
  }
  if (right) {
    if (core > 0.0f || !left) across(-core, solid);
    across(-outer, clear);
  } else {
    across(-hw, solid);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint32_t k = 0; k < m; ++k) _vertex(pts[i] + pn[i] * offs[k], cols[k]);
  for (std::uint32_t i = 0; i < edges; ++i) {
    std::uint32_t a = base + i * m, b = base + std::uint32_t((i + 1) % n) * m;
    for (std::uint32_t k = 0; k + 1 < m; ++k) {
      _tri(a + k, a + k + 1, b + k + 1);
      _tri(a + k, b + k + 1, b + k);
    }
  }
}

}  // namespace eng
