#include "engine/triangulate.h"

#include <cmath>

namespace eng {

namespace {

// Relative tolerance: outlines are drawn in units of the game's canvas, so 1e-4 of the shape's size
// is far below a pixel and far above float noise.
float tolerance(std::span<const Vec2> pts) {
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Vec2& p : pts) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return std::max(x1 - x0, y1 - y0) * 1e-5f;
}

float cross3(Vec2 a, Vec2 b, Vec2 c) {
  return (b - a).cross(c - a);
}

// Inside or on the edge of the triangle (a, b, c) that turns positively.
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, float eps) {
  return cross3(a, b, p) >= -eps && cross3(b, c, p) >= -eps && cross3(c, a, p) >= -eps;
}

}  // namespace

float signed_area2(std::span<const Vec2> pts) {
  float s = 0.0f;
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) s += pts[i].cross(pts[(i + 1) % n]);
  return s;
}

std::vector<std::uint32_t> triangulate(std::span<const Vec2> pts) {
  std::vector<std::uint32_t> out;
  if (pts.size() < 3) return out;
  for (const Vec2& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;
  const float len_eps = tolerance(pts);
  if (len_eps <= 0.0f) return out;
  const float area_eps = len_eps * len_eps;

  // Ring of indices without repeated neighbours.
  std::vector<std::uint32_t> ring;
  ring.reserve(pts.size());
  for (std::uint32_t i = 0; i < pts.size(); ++i) {
    if (!ring.empty() && (pts[ring.back()] - pts[i]).length_sq() <= area_eps) continue;
    ring.push_back(i);
  }
  while (ring.size() > 1 && (pts[ring.back()] - pts[ring.front()]).length_sq() <= area_eps)
    ring.pop_back();
  if (ring.size() < 3) return out;

  std::vector<Vec2> ring_pts;
  for (auto i : ring) ring_pts.push_back(pts[i]);
  float area = signed_area2(ring_pts);
  if (std::fabs(area) <= area_eps * 4.0f) return out;
  const float orient = area > 0.0f ? 1.0f : -1.0f;
  auto turn = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return orient * cross3(pts[a], pts[b], pts[c]);
  };

  out.reserve((ring.size() - 2) * 3);
  std::size_t guard = ring.size() * ring.size() + 16;
  std::size_t i = 0;
  std::size_t since_clip = 0;
  while (ring.size() > 3 && guard-- > 0) {
    const std::size_t n = ring.size();
    const std::size_t ip = (i + n - 1) % n, in = (i + 1) % n;
    const std::uint32_t a = ring[ip], b = ring[i], c = ring[in];
    const float t = turn(a, b, c);
    // Straight-through corners and spikes add nothing but can hide every ear: drop them.
    if (std::fabs(t) <= area_eps * 2.0f) {
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      if (i >= ring.size()) i = 0;
      since_clip = 0;
      continue;
    }
    bool ear = t > 0.0f;
    if (ear) {
      // No other corner may lie in the ear; corners that sit on one of its points do not count.
      Vec2 pa = pts[a], pb = pts[b], pc = pts[c];
      if (orient < 0) std::swap(pa, pc);
      for (std::size_t k = 0; k < n && ear; ++k) {
        if (k == ip || k == i || k == in) continue;
        Vec2 q = pts[ring[k]];
        if ((q - pa).length_sq() <= area_eps || (q - pb).length_sq() <= area_eps ||
            (q - pc).length_sq() <= area_eps)
          continue;
        if (in_triangle(q, pa, pb, pc, area_eps)) ear = false;
      }
    }
    if (ear) {
      out.insert(out.end(), {a, b, c});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      if (i >= ring.size()) i = 0;
      since_clip = 0;
      continue;
    }
    i = (i + 1) % ring.size();
    if (++since_clip >= ring.size()) {
      // A whole lap without an ear: the outline is not simple. Cut the most convex corner.
      std::size_t best = 0;
      float best_t = -INFINITY;
      for (std::size_t k = 0; k < ring.size(); ++k) {
        const std::size_t m = ring.size();
        float tk = turn(ring[(k + m - 1) % m], ring[k], ring[(k + 1) % m]);
        if (tk > best_t) best_t = tk, best = k;
      }
      const std::size_t m = ring.size();
      if (best_t > 0.0f)
        out.insert(out.end(), {ring[(best + m - 1) % m], ring[best], ring[(best + 1) % m]});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(best));
      i = best < ring.size() ? best : 0;
      since_clip = 0;
    }
  }
  if (ring.size() == 3 && turn(ring[0], ring[1], ring[2]) > area_eps * 2.0f)
    out.insert(out.end(), {ring[0], ring[1], ring[2]});
  return out;
}

}  // namespace eng
