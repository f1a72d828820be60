// Text on the recording canvas: laid-out glyph quads become textured triangles over the scene's
// glyph atlas, in the same command stream as the shapes around them.
#include <algorithm>

#include "engine/canvas.h"
#include "engine/text/text_layout.h"
#include "engine/text_atlas.h"

namespace eng {

namespace {
Rgba8 to_rgba8(const TextColor& c) {
  return Rgba8::from(Color{c.r, c.g, c.b, c.a});
}
}  // namespace

float Canvas::text(TextAtlas& atlas, Font& font, std::string_view utf8, Vec2 pos,
                   const TextStyle& style) {
  TextStyle s = style;
  if (s.raster_scale == 1.0f) s.raster_scale = atlas.raster_scale();
  TextLayout layout = layout_text(font, atlas.atlas(), utf8, s);
  text_layout(atlas, layout, pos);
  return layout.metrics.width;
}

void Canvas::text_layout(TextAtlas& atlas, const TextLayout& layout, Vec2 pos) {
  if (layout.quads.empty()) return;
  std::vector<Vertex> verts;
  std::vector<std::uint32_t> idx;
  verts.reserve(layout.quads.size() * 4);
  idx.reserve(layout.quads.size() * 6);
  // One mesh per run of quads on the same page, in the layout's order: shadows stay under
  // outlines, and outlines under fills, across pages too.
  auto flush = [&](int page) {
    if (!verts.empty()) mesh(atlas.texture(page), verts, idx);
    verts.clear();
    idx.clear();
  };
  int page = layout.quads.front().page;
  for (const TextQuad& q : layout.quads) {
    if (q.page != page) flush(page), page = q.page;
    const TextureRef& tex = atlas.texture(q.page);
    const float aw = float(atlas.atlas().page_width(q.page));
    const float ah = float(atlas.atlas().page_height(q.page));
    const Rgba8 c = to_rgba8(q.color);
    const Vec2 uv0 = tex->uv(q.u0 * aw, q.v0 * ah), uv1 = tex->uv(q.u1 * aw, q.v1 * ah);
    const std::uint32_t b = std::uint32_t(verts.size());
    verts.push_back({pos + Vec2{q.x0, q.y0}, c, uv0});
    verts.push_back({pos + Vec2{q.x1, q.y0}, c, {uv1.x, uv0.y}});
    verts.push_back({pos + Vec2{q.x1, q.y1}, c, uv1});
    verts.push_back({pos + Vec2{q.x0, q.y1}, c, {uv0.x, uv1.y}});
    for (int k : TEXT_QUAD_CORNERS) idx.push_back(b + std::uint32_t(k));
  }
  flush(page);
  for (const GlyphPageRef& r : layout.pages)
    if (std::find(_text_pages.begin(), _text_pages.end(), r) == _text_pages.end())
      _text_pages.push_back(r);
}

}  // namespace eng
