/*
 * Shapes the text once, then places it. Both entry points sanitise the style and call
 * `shape_lines`, which works in raster pixels and hands the metrics back in caller units.
 * `layout_text` passes the shaped lines on to `place`, which asks the atlas for each glyph once
 * per pass and turns the answers into quads. Fetching a glyph can wipe a page, so each quad is
 * kept with the page reference it was made on and checked after the last fetch. The ink rectangle
 * comes last, from the quads that survived.
 */
#include "engine/text/text_layout.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Returns at least one line: empty text gives one empty line, and "a\n" gives "a" and an empty
// one, so blank lines still add to the height. The views point into `text`, which must outlive
// them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // Windows line ends
    lines.push_back(line);
    if (nl == std::string_view::npos) return lines;
    start = nl + 1;
  }
}

float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

// Fixed point in 64ths of a pixel, so sizes can be compared exactly in a glyph key: 12.5 becomes
// 800, and negative values become 0.
int32_t to64(float v) {
  return static_cast<int32_t>(std::lround(std::max(v, 0.0f) * 64.0f));
}

// The style with every number made safe to rasterise with; `size` 0 means draw nothing.
TextStyle sanitised(TextStyle s) {
  s.raster_scale = finite_or(s.raster_scale, 1.0f) > 0 ? s.raster_scale : 1.0f;
  // Needs the scale already made valid by the line above. The cap holds the rasterised size to
  // 2048 pixels: at scale 2, a size of 3000 becomes 1024.
  s.size = finite_or(s.size, 0.0f) > 0 ? std::min(s.size, 2048.0f / s.raster_scale) : 0.0f;
  s.weight = finite_or(s.weight, 0.0f);
  s.outline = std::max(finite_or(s.outline, 0.0f), 0.0f);
  s.shadow_softness = std::max(finite_or(s.shadow_softness, 0.0f), 0.0f);
  s.shadow_dx = finite_or(s.shadow_dx, 0.0f);
  s.shadow_dy = finite_or(s.shadow_dy, 0.0f);
  return s;
}

struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  float width = 0;  // raster pixels
};

// Shapes every line once; the metrics and the quads both come from this.
std::vector<ShapedLine> shape_lines(Font& font, std::string_view utf8, const TextStyle& style,
                                    float scale, TextMetrics& m) {
  std::vector<ShapedLine> lines;
  // Reset before the early return, so a size of 0 reports zero lines and zero extents.
  m = {};
  if (style.size <= 0) return lines;
  const float px = style.size * scale;
  const LineMetrics lm = font.line_metrics(px, style.weight);
  float widest = 0;
  for (std::string_view text : split_lines(utf8)) {
    ShapedLine line;
    line.glyphs = font.shape(text, px, style.weight);
    for (const ShapedGlyph& g : line.glyphs) {
      line.width += g.x_advance;
      if (g.glyph == 0) ++m.missing;
    }
    widest = std::max(widest, line.width);
    m.line_widths.push_back(line.width / scale);
    lines.push_back(std::move(line));
  }
  m.lines = static_cast<int>(lines.size());
  m.width = widest / scale;
  m.ascent = lm.ascent / scale;
  m.descent = lm.descent / scale;
  m.line_height = lm.line_height / scale;
  m.height = static_cast<float>(m.lines - 1) * m.line_height + m.ascent + m.descent;
  return lines;
}

struct Pass {
  GlyphVariant variant;
  TextColor color;
  float dx, dy;  // offset in caller units
  std::vector<TextQuad> quads;
  std::vector<GlyphPageRef> pages;  // the filling of the page each quad was made on
};

void place(Font& font, GlyphAtlas& atlas, const std::vector<ShapedLine>& lines,
           const TextStyle& style, float scale, const TextMetrics& m, TextLayout& out) {
  const float px = style.size * scale;
  const float outline_px = style.outline * scale;
  const float soft_px = style.shadow_softness * scale;

  GlyphKey base;
  base.font = font.id();
  base.size64 = to64(px);
  base.weight = static_cast<int16_t>(font.quantised_weight(style.weight));

  std::vector<Pass> passes;
  if (style.shadow_color.a > 0) {
    passes.push_back(
        {GlyphVariant::SHADOW, style.shadow_color, style.shadow_dx, style.shadow_dy, {}, {}});
  }
  if (outline_px > 0 && style.outline_color.a > 0) {
    passes.push_back({GlyphVariant::OUTLINE, style.outline_color, 0, 0, {}, {}});
  }
  // The fill pass is added whatever its colour's alpha, and last, so it lands on top.
  passes.push_back({GlyphVariant::FILL, style.color, 0, 0, {}, {}});

  const float widest = m.width * scale;
  float baseline = style.origin == TextOrigin::TOP_LEFT ? m.ascent * scale : 0.0f;
  for (const ShapedLine& line : lines) {
    float pen_x = 0;
    // Rounded so the line starts on a whole raster pixel: a 61 pixel line within 100 starts at 20,
    // not 19.5.
    if (style.align == TextAlign::CENTER) pen_x = std::round((widest - line.width) * 0.5f);
    if (style.align == TextAlign::RIGHT) pen_x = widest - line.width;
    const float pen_y = std::round(baseline);
    for (const ShapedGlyph& sg : line.glyphs) {
      // Glyphs land on whole raster pixels, so one bitmap serves a glyph wherever it stands. Only
      // the position is rounded: `pen_x` keeps its fraction, or the rounding errors would add up
      // along the line.
      const float gx = std::round(pen_x + sg.x_offset);
      const float gy = std::round(pen_y + sg.y_offset);
      pen_x += sg.x_advance;
      for (Pass& pass : passes) {
        GlyphKey key = base;
        key.glyph = sg.glyph;
        key.variant = pass.variant;
        // The shadow's key carries the outline width too, so an outlined text casts the shadow of
        // its outlined shape. The fill's key leaves it out, so texts that differ only in outline
        // share their fill glyphs.
        if (pass.variant != GlyphVariant::FILL) key.outline64 = to64(outline_px);
        if (pass.variant == GlyphVariant::SHADOW) key.softness64 = to64(soft_px);
        // A hard shadow is the same picture as the fill or the outline it copies.
        if (key.variant == GlyphVariant::SHADOW && key.softness64 == 0) {
          key.variant = key.outline64 > 0 ? GlyphVariant::OUTLINE : GlyphVariant::FILL;
        }
        const AtlasGlyph* g = atlas.get(font, key);
        // Glyphs without a picture, such as a space, make no quad; the pen has already moved past
        // them.
        if (!g || g->width == 0 || g->height == 0) continue;
        TextQuad q;
        // Glyph positions are in raster pixels and are divided by the scale first; the pass offset
        // is already in caller units and is added after. At scale 2, pixel 30 with a shadow offset
        // of 3 gives 18.
        q.x0 = (gx + static_cast<float>(g->left)) / scale + pass.dx;
        q.y0 = (gy + static_cast<float>(g->top)) / scale + pass.dy;
        q.x1 = q.x0 + static_cast<float>(g->width) / scale;
        q.y1 = q.y0 + static_cast<float>(g->height) / scale;
        const float inv_w = 1.0f / static_cast<float>(atlas.page_width(g->page));
        const float inv_h = 1.0f / static_cast<float>(atlas.page_height(g->page));
        q.u0 = static_cast<float>(g->x) * inv_w;
        q.v0 = static_cast<float>(g->y) * inv_h;
        q.u1 = static_cast<float>(g->x + g->width) * inv_w;
        q.v1 = static_cast<float>(g->y + g->height) * inv_h;
        q.color = pass.color;
        q.page = g->page;
        pass.quads.push_back(q);
        // Taken right after the fetch, since a later `get` in this loop may wipe the page and
        // change its stamp.
        pass.pages.push_back(atlas.page_ref(g->page));
      }
    }
    baseline += m.line_height * scale;
  }
  // Only quads whose page still holds what they were made on point at their glyphs.
  out.quads.clear();
  out.pages.clear();
  for (Pass& pass : passes) {
    for (size_t i = 0; i < pass.quads.size(); ++i) {
      if (!atlas.holds(pass.pages[i])) continue;
      out.quads.push_back(pass.quads[i]);
      if (std::find(out.pages.begin(), out.pages.end(), pass.pages[i]) == out.pages.end())
        out.pages.push_back(pass.pages[i]);
    }
  }
}

}  // namespace

TextMetrics measure_text(Font& font, std::string_view utf8, const TextStyle& style) {
  const TextStyle s = sanitised(style);
  TextMetrics m;
  shape_lines(font, utf8, s, s.raster_scale, m);
  return m;
}

TextLayout layout_text(Font& font, GlyphAtlas& atlas, std::string_view utf8,
                       const TextStyle& style) {
  const TextStyle s = sanitised(style);
  TextLayout out;
  const std::vector<ShapedLine> lines = shape_lines(font, utf8, s, s.raster_scale, out.metrics);
  // A page in use is wiped only when every page is: the quads made before point at glyphs that
  // are gone, so the text is placed once more, now that its first glyphs are packed anew.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t forced = atlas.forced_wipes();
    place(font, atlas, lines, s, s.raster_scale, out.metrics, out);
    if (atlas.forced_wipes() == forced) break;
  }
  if (!out.quads.empty()) {
    // Starts from the first quad and not from zeros, which would stretch the rectangle to the
    // origin.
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
