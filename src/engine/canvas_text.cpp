// Text on the recording canvas: laid-out glyph quads become textured triangles over the scene's
// glyph atlas, in the same command stream as the shapes around them.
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
  const TextureRef& tex = atlas.texture();
  const float aw = float(atlas.atlas().width()), ah = float(atlas.atlas().height());
  std::vector<Vertex> verts;
  std::vector<std::uint32_t> idx;
  verts.reserve(layout.quads.size() * 4);
  idx.reserve(layout.quads.size() * 6);
  for (const TextQuad& q : layout.quads) {
    const Rgba8 c = to_rgba8(q.color);
    const Vec2 uv0 = tex->uv(q.u0 * aw, q.v0 * ah), uv1 = tex->uv(q.u1 * aw, q.v1 * ah);
    const std::uint32_t b = std::uint32_t(verts.size());
    verts.push_back({pos + Vec2{q.x0, q.y0}, c, uv0});
    verts.push_back({pos + Vec2{q.x1, q.y0}, c, {uv1.x, uv0.y}});
    verts.push_back({pos + Vec2{q.x1, q.y1}, c, uv1});
    verts.push_back({pos + Vec2{q.x0, q.y1}, c, {uv0.x, uv1.y}});
    for (int k : TEXT_QUAD_CORNERS) idx.push_back(b + std::uint32_t(k));
  }
  mesh(tex, verts, idx);
  _text_epoch = layout.atlas_epoch + 1;
}

}  // namespace eng
