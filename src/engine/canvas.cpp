/*
 * Turns shapes, images and raw meshes into one list of vertices and indices, cut into commands by
 * texture and blend mode. A shape rejects empty input, calls `_begin()` to join or open a command,
 * then appends vertices and the triangles that index them. Points pass through the current
 * transform as they are recorded, so changing it later leaves earlier shapes alone. Anti-aliasing
 * is plain geometry: a solid inner outline joined to a clear outer one, a fringe apart.
 */
#include "engine/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/style_box.h"
#include "engine/triangulate.h"

namespace eng {

namespace {
// Outward unit normal of the edge a->b for an outline whose signed area has sign `orient`.
Vec2 edge_normal(Vec2 a, Vec2 b, float orient) {
  Vec2 e = (b - a).normalized();
  // Along the top edge of a box, left to right with y down, `e` is (1, 0); with `orient` 1 the
  // normal is (0, -1), pointing up and out.
  return Vec2{e.y, -e.x} * orient;
}

// The mitred normal at a corner between two edge normals, capped so spikes stay short.
Vec2 corner_normal(Vec2 n0, Vec2 n1, float cap = 4.0f) {
  Vec2 dm = (n0 + n1) * 0.5f;
  float d2 = dm.length_sq();
  // Opposite normals cancel out and leave no direction to scale, so the first one is used.
  if (d2 < 1e-6f) return n0;
  // Dividing by the squared length makes the offset reach both edges' shifted lines. At a right
  // angle, (0, -1) and (1, 0) average to (0.5, -0.5), scaled by 2 to (1, -1). The cap takes over
  // once the squared length drops below 0.25, which limits the result to a length of 2.
  return dm * std::min(1.0f / d2, cap);
}
}  // namespace

int circle_segments(float radius) {
  radius = std::fabs(radius);
  if (radius <= 0.5f) return 8;
  // The middle of each side strays at most a quarter of a pixel inside the circle: well within
  // the anti-aliased fringe, where the eye takes it for the same round edge.
  float step = 2.0f * std::acos(std::clamp(1.0f - 0.25f / radius, -1.0f, 1.0f));
  // A radius of 100 gives a step of about 0.141 radians, so 45 segments.
  return std::clamp(int(std::ceil(TAU / step)), 8, 256);
}

// Resets the drawing state along with the recording, so a redraw starts with no transform, normal
// blending and a fringe of 1.
void Canvas::clear() {
  _verts.clear();
  _indices.clear();
  _cmds.clear();
  _xf = Affine{};
  _blend = Blend::Normal;
  _fringe = 1.0f;
  _stroke_edges = StrokeEdges::Both;
  _bounds.reset();
  _text_pages.clear();
}

void Canvas::set_transform(Vec2 origin, float angle, Vec2 scale) {
  _xf = Affine::trs(origin, angle, scale);
}

// Must run before a shape adds vertices or triangles: it drops the cached bounds and makes sure
// the last command fits this texture and blend mode. Only the last command is considered, which
// preserves the drawing order.
void Canvas::_begin(const TextureRef& region_or_tex) {
  _bounds.reset();
  // A region draws as its page.
  const TextureRef& tex =
      region_or_tex && region_or_tex->is_region() ? region_or_tex->page() : region_or_tex;
  if (!_cmds.empty()) {
    DrawCmd& last = _cmds.back();
    if (last.blend == _blend && last.texture == tex) return;
    // An untextured run may take on the texture that follows it, and the other way round: the
    // white texel of any texture stands in for "no texture".
    if (last.blend == _blend && (!tex || !last.texture)) {
      // An untextured command adopts the new texture; a textured one keeps its own and simply
      // takes in the untextured shape.
      if (!last.texture) last.texture = tex;
      return;
    }
  }
  _cmds.push_back({tex, _blend, std::uint32_t(_indices.size()), 0});
}

std::uint32_t Canvas::_vertex(Vec2 p, Rgba8 c, Vec2 uv) {
  _verts.push_back({_xf.apply(p), c, uv});
  return std::uint32_t(_verts.size() - 1);
}

// Grows the last command, so `_begin()` must have been called. Code that appends to `_indices`
// directly has to raise `index_count` itself.
void Canvas::_tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  _indices.insert(_indices.end(), {a, b, c});
  _cmds.back().index_count += 3;
}

// The fringe is added before the transform, so it is divided by the transform's average scale. At
// a uniform scale of 2 the determinant is 4, and a fringe of 1 is recorded as 0.5 and comes out as
// 1. A transform that flattens everything gives 0, meaning hard edges.
float Canvas::_scaled_fringe() const {
  if (_fringe <= 0.0f) return 0.0f;
  float det = std::fabs(_xf.determinant());
  return det > 1e-12f ? _fringe / std::sqrt(det) : 0.0f;
}

// Scans the vertices after their transform, so fringes count too. The result is cached until
// `_begin()` or `clear()` drops it.
Rect Canvas::bounds() const {
  if (_bounds) return *_bounds;
  if (_verts.empty()) return *(_bounds = Rect{});
  float x0 = _verts[0].pos.x, x1 = x0, y0 = _verts[0].pos.y, y1 = y0;
  for (const Vertex& v : _verts) {
    x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
    y0 = std::min(y0, v.pos.y), y1 = std::max(y1, v.pos.y);
  }
  return *(_bounds = Rect{x0, y0, x1 - x0, y1 - y0});
}

void Canvas::polygon(std::span<const Vec2> pts, const Color& c) {
  Color one[1] = {c};
  _fill(pts, one);
}

void Canvas::polygon(std::span<const Vec2> pts, std::span<const Color> colors) {
  if (colors.empty()) return;
  _fill(pts, colors);
}

// Shared by polygons and rectangles. The triangulation indexes the input points, so vertices are
// laid out in the same order and the indices only need shifting; `colors` must not be empty.
void Canvas::_fill(std::span<const Vec2> pts, std::span<const Color> colors) {
  std::vector<std::uint32_t> tris = triangulate(pts);
  if (tris.empty()) return;
  _begin(nullptr);
  const std::size_t n = pts.size();
  auto color_at = [&](std::size_t i) { return colors[std::min(i, colors.size() - 1)]; };
  const float f = _scaled_fringe();
  const std::uint32_t base = std::uint32_t(_verts.size());
  if (f <= 0.0f) {
    for (std::size_t i = 0; i < n; ++i) _vertex(pts[i], Rgba8::from(color_at(i)));
    for (std::uint32_t i : tris) _indices.push_back(base + i);
    _cmds.back().index_count += std::uint32_t(tris.size());
    return;
  }
  // Each point gets an inner vertex (half a fringe inside, full colour) and an outer one (half a
  // fringe outside, clear). Repeated points share the normal of their neighbours.
  const float orient = signed_area2(pts) > 0 ? 1.0f : -1.0f;
  std::vector<Vec2> en(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 a = pts[i], b = pts[(i + 1) % n];
    en[i] = (b - a).length_sq() > 1e-12f ? edge_normal(a, b, orient) : Vec2{};
  }
  // A zero-length edge has no normal, so it borrows that of the next edge that has one. Without
  // this, a repeated point would skew the mitre at its corner.
  for (std::size_t i = 0; i < n; ++i) {
    if (en[i] == Vec2{}) {
      std::size_t k = (i + 1) % n;
      while (k != i && en[k] == Vec2{}) k = (k + 1) % n;
      en[i] = en[k];
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 dm = corner_normal(en[(i + n - 1) % n], en[i]) * (f * 0.5f);
    Color col = color_at(i);
    _vertex(pts[i] - dm, Rgba8::from(col));
    _vertex(pts[i] + dm, Rgba8::from(col.with_alpha(0)));
  }
  // Inner and outer vertices alternate, so point `i` has its solid vertex at `base + i * 2`. The
  // fill uses only those; the loop below joins each edge's inner and outer pairs with two
  // triangles.
  for (std::uint32_t i : tris) _indices.push_back(base + i * 2);
  _cmds.back().index_count += std::uint32_t(tris.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t j = (i + 1) % std::uint32_t(n);
    std::uint32_t in0 = base + i * 2, out0 = in0 + 1, in1 = base + j * 2, out1 = in1 + 1;
    _tri(in0, out0, out1);
    _tri(in0, out1, in1);
  }
}

// Fills with a fan from the first point, which is why the outline must be convex. The fringe is
// taken in drawing units as given, so a caller working under a scale passes `_scaled_fringe()`, as
// `circle()` does.
void Canvas::convex_fill(std::span<const Vec2> pts, std::span<const Vec2> normals, const Color& c,
                         float fringe) {
  const std::size_t n = std::min(pts.size(), normals.size());
  if (n < 3 || c.a <= 0.0f) return;
  _begin(nullptr);
  const std::uint32_t base = std::uint32_t(_verts.size());
  const Rgba8 solid = Rgba8::from(c), clear = Rgba8::from(c.with_alpha(0));
  const float h = fringe * 0.5f;
  for (std::size_t i = 0; i < n; ++i) {
    _vertex(pts[i] - normals[i] * h, solid);
    if (fringe > 0) _vertex(pts[i] + normals[i] * h, clear);
  }
  const std::uint32_t step = fringe > 0 ? 2 : 1;
  for (std::uint32_t i = 1; i + 1 < n; ++i) _tri(base, base + i * step, base + (i + 1) * step);
  if (fringe <= 0) return;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t j = (i + 1) % std::uint32_t(n);
    std::uint32_t in0 = base + i * 2, in1 = base + j * 2;
    _tri(in0, in0 + 1, in1 + 1);
    _tri(in0, in1 + 1, in1);
  }
}

// Each point adds an inner vertex, a solid outer one and, with a fringe, a clear one beyond it.
// The last point joins back to the first, so the band is a closed ring; its inner edge gets no
// fringe.
void Canvas::band(std::span<const Vec2> outer, std::span<const Vec2> outer_normals,
                  std::span<const Vec2> inner, const Color& c, float fringe) {
  const std::size_t n = std::min({outer.size(), outer_normals.size(), inner.size()});
  if (n < 2 || c.a <= 0.0f) return;
  _begin(nullptr);
  const std::uint32_t base = std::uint32_t(_verts.size());
  const Rgba8 solid = Rgba8::from(c), clear = Rgba8::from(c.with_alpha(0));
  const float h = fringe * 0.5f;
  for (std::size_t i = 0; i < n; ++i) {
    _vertex(inner[i], solid);
    _vertex(outer[i] - outer_normals[i] * h, solid);
    if (fringe > 0) _vertex(outer[i] + outer_normals[i] * h, clear);
  }
  const std::uint32_t step = fringe > 0 ? 3 : 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t j = (i + 1) % std::uint32_t(n);
    std::uint32_t a = base + i * step, b = base + j * step;
    _tri(a, a + 1, b + 1);
    _tri(a, b + 1, b);
    if (fringe > 0) {
      _tri(a + 1, a + 2, b + 2);
      _tri(a + 1, b + 2, b + 1);
    }
  }
}

void Canvas::circle(Vec2 center, float radius, const Color& c, int segments) {
  // Written as a negated test so that a NaN radius is turned away too.
  if (!(radius > 0.0f) || c.a <= 0.0f) return;
  float det = std::sqrt(std::fabs(_xf.determinant()));
  // The fringe is a pixel wide: it tells how many pixels the radius spans on screen.
  const float per_pixel = _fringe > 0.0f ? _fringe : 1.0f;
  // A radius of 10 at scale 2 with a fringe of 0.5 counts as 40 pixels across the radius. An
  // explicit count below 3 falls back to this choice.
  int n = segments > 2 ? segments : circle_segments(radius * std::max(det, 1e-3f) / per_pixel);
  std::vector<Vec2> pts(static_cast<std::size_t>(n)), normals(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Vec2 d = Vec2::from_angle(TAU * float(i) / float(n));
    pts[std::size_t(i)] = center + d * radius;
    normals[std::size_t(i)] = d;
  }
  convex_fill(pts, normals, c, _scaled_fringe());
}

void Canvas::rect(const Rect& r, const Color& c) {
  rect(r, c, c, c, c);
}

void Canvas::rect(const Rect& r, const Color& tl, const Color& tr, const Color& br,
                  const Color& bl) {
  if (r.w <= 0 || r.h <= 0) return;
  // Corners run clockwise on screen from the top left, matching the order of the colours.
  Vec2 pts[4] = {r.pos(), {r.x + r.w, r.y}, r.end(), {r.x, r.y + r.h}};
  Color cols[4] = {tl, tr, br, bl};
  _fill(pts, cols);
}

void Canvas::quad(const Vec2 (&pts)[4], const Color& c) {
  if (c.a <= 0.0f) return;
  _begin(nullptr);
  const Rgba8 col = Rgba8::from(c);
  std::uint32_t a = _vertex(pts[0], col), b = _vertex(pts[1], col), d = _vertex(pts[2], col),
                e = _vertex(pts[3], col);
  _tri(a, b, d);
  _tri(a, d, e);
}

void Canvas::texture_rect(const TextureRef& tex, const Rect& dst, const Color& tint, bool flip_h,
                          std::optional<Rect> src) {
  if (!tex || dst.w == 0 || dst.h == 0) return;
  Rect s = src.value_or(Rect{0, 0, float(tex->width()), float(tex->height())});
  Vec2 uv0 = tex->uv(s.x, s.y), uv1 = tex->uv(s.x + s.w, s.y + s.h);
  // Swapping only the horizontal coordinates mirrors the image while `dst` and the winding stay
  // the same.
  if (flip_h) std::swap(uv0.x, uv1.x);
  _begin(tex);
  Rgba8 c = Rgba8::from(tint);
  std::uint32_t a = _vertex(dst.pos(), c, uv0);
  std::uint32_t b = _vertex({dst.x + dst.w, dst.y}, c, {uv1.x, uv0.y});
  std::uint32_t d = _vertex(dst.end(), c, uv1);
  std::uint32_t e = _vertex({dst.x, dst.y + dst.h}, c, {uv0.x, uv1.y});
  _tri(a, b, d);
  _tri(a, d, e);
}

void Canvas::style_box(const Rect& r, const StyleBox& box) {
  box.draw(*this, r);
}

void Canvas::mesh(const TextureRef& tex, std::span<const Vertex> verts,
                  std::span<const std::uint32_t> indices) {
  if (verts.empty() || indices.empty()) return;
  _begin(tex);
  const std::uint32_t base = std::uint32_t(_verts.size());
  // Every vertex is copied, even ones no triangle uses, so indices need only `base` added and all
  // of them count towards `bounds()`.
  for (const Vertex& v : verts) _verts.push_back({_xf.apply(v.pos), v.color, v.uv});
  // One or two leftover indices are ignored, and a triangle naming a vertex out of range is
  // dropped alone, without affecting the rest.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a < verts.size() && b < verts.size() && c < verts.size())
      _tri(base + a, base + b, base + c);
  }
}

}  // namespace eng
