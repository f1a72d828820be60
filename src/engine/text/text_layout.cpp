#include "engine/text/text_layout.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // Windows line ends
    lines.push_back(line);
    start = nl + 1;
  }
}

float raster_scale(const TextStyle& style) {
  return std::isfinite(style.raster_scale) && style.raster_scale > 0 ? style.raster_scale : 1.0f;
}

int32_t to64(float v) {
  return static_cast<int32_t>(std::lround(std::max(v, 0.0f) * 64.0f));
}

struct Pass {
  GlyphVariant variant;
  TextColor color;
  float dx, dy;  // offset in caller units
  std::vector<TextQuad> quads;
};

void build(Font& font, GlyphAtlas& atlas, std::string_view utf8, const TextStyle& style,
           TextLayout& out) {
  const float scale = raster_scale(style);
  const float px = style.size * scale;
  const float outline_px = style.outline * scale;
  const float soft_px = style.shadow_softness * scale;
  const LineMetrics lm = font.line_metrics(px, style.weight);

  GlyphKey base;
  base.font = font.id();
  base.size64 = to64(px);
  base.weight = static_cast<int16_t>(font.quantised_weight(style.weight));

  std::vector<Pass> passes;
  if (style.shadow_color.a > 0) {
    passes.push_back(
        {GlyphVariant::SHADOW, style.shadow_color, style.shadow_dx, style.shadow_dy, {}});
  }
  if (outline_px > 0 && style.outline_color.a > 0) {
    passes.push_back({GlyphVariant::OUTLINE, style.outline_color, 0, 0, {}});
  }
  passes.push_back({GlyphVariant::FILL, style.color, 0, 0, {}});

  const float inv_w = 1.0f / static_cast<float>(atlas.width());
  const float inv_h = 1.0f / static_cast<float>(atlas.height());
  float baseline = style.origin == TextOrigin::TOP_LEFT ? lm.ascent : 0.0f;
  for (std::string_view line : split_lines(utf8)) {
    float pen_x = 0;
    const float pen_y = std::round(baseline);
    for (const ShapedGlyph& sg : font.shape(line, px, style.weight)) {
      const float gx = std::round(pen_x + sg.x_offset);
      const float gy = std::round(pen_y + sg.y_offset);
      pen_x += sg.x_advance;
      for (Pass& pass : passes) {
        GlyphKey key = base;
        key.glyph = sg.glyph;
        key.variant = pass.variant;
        if (pass.variant != GlyphVariant::FILL) key.outline64 = to64(outline_px);
        if (pass.variant == GlyphVariant::SHADOW) key.softness64 = to64(soft_px);
        // A hard shadow is the same picture as the fill or the outline it copies.
        if (key.variant == GlyphVariant::SHADOW && key.softness64 == 0) {
          key.variant = key.outline64 > 0 ? GlyphVariant::OUTLINE : GlyphVariant::FILL;
        }
        const AtlasGlyph* g = atlas.get(font, key);
        if (!g || g->width == 0 || g->height == 0) continue;
        TextQuad q;
        q.x0 = (gx + static_cast<float>(g->left)) / scale + pass.dx;
        q.y0 = (gy + static_cast<float>(g->top)) / scale + pass.dy;
        q.x1 = q.x0 + static_cast<float>(g->width) / scale;
        q.y1 = q.y0 + static_cast<float>(g->height) / scale;
        q.u0 = static_cast<float>(g->x) * inv_w;
        q.v0 = static_cast<float>(g->y) * inv_h;
        q.u1 = static_cast<float>(g->x + g->width) * inv_w;
        q.v1 = static_cast<float>(g->y + g->height) * inv_h;
        q.color = pass.color;
        pass.quads.push_back(q);
      }
    }
    baseline += lm.line_height;
  }
  out.quads.clear();
  for (Pass& pass : passes) out.quads.insert(out.quads.end(), pass.quads.begin(), pass.quads.end());
}

}  // namespace

TextMetrics measure_text(Font& font, std::string_view utf8, const TextStyle& style) {
  TextMetrics m;
  const float scale = raster_scale(style);
  const float px = style.size * scale;
  const LineMetrics lm = font.line_metrics(px, style.weight);
  float widest = 0;
  for (std::string_view line : split_lines(utf8)) {
    float w = 0;
    for (const ShapedGlyph& g : font.shape(line, px, style.weight)) {
      w += g.x_advance;
      if (g.glyph == 0) ++m.missing;
    }
    widest = std::max(widest, w);
    ++m.lines;
  }
  m.width = widest / scale;
  m.ascent = lm.ascent / scale;
  m.descent = lm.descent / scale;
  m.line_height = lm.line_height / scale;
  m.height = static_cast<float>(m.lines - 1) * m.line_height + m.ascent + m.descent;
  return m;
}

TextLayout layout_text(Font& font, GlyphAtlas& atlas, std::string_view utf8,
                       const TextStyle& style) {
  TextLayout out;
  out.metrics = measure_text(font, utf8, style);
  // A full page is wiped while packing; the quads made before the wipe point at glyphs that are
  // gone, so the text is laid out once more on the fresh page, where it fits unless it alone is
  // larger than the page.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t epoch = atlas.epoch();
    build(font, atlas, utf8, style, out);
    out.atlas_epoch = atlas.epoch();
    if (atlas.epoch() == epoch) break;
  }
  if (!out.quads.empty()) {
    out.ink = {out.quads[0].x0, out.quads[0].y0, out.quads[0].x1, out.quads[0].y1};
    for (const TextQuad& q : out.quads) {
      out.ink.x0 = std::min(out.ink.x0, q.x0);
      out.ink.y0 = std::min(out.ink.y0, q.y0);
      out.ink.x1 = std::max(out.ink.x1, q.x1);
      out.ink.y1 = std::max(out.ink.y1, q.y1);
    }
  }
  return out;
}

}  // namespace eng
