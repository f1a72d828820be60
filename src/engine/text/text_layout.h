#pragma once
// Turns a UTF-8 string into textured quads over the glyph atlas, and measures strings without
// drawing them. A layout draws in three passes, all shadow quads first, then all outline quads,
// then all fill quads, so the outline of one letter never covers the fill of its neighbour.
//
// Quads are axis-aligned rectangles in the caller's units (the size in `TextStyle` is in those
// units; `raster_scale` rasterises at size x scale pixels for a crisp picture on a scaled or HiDPI
// canvas and maps the result back). The origin is the top-left of the first line's box, or the
// baseline of the first line's pen start, per `TextStyle::origin`; y grows downwards. Lines break
// at '\n' and are aligned per `TextStyle::align` within the widest line, which starts at x = 0.
// Sizes, widths and scales that are not finite or not positive draw nothing, rather than garbage.
//
// Each quad becomes two triangles:
//   (x0,y0,u0,v0) (x1,y0,u1,v0) (x1,y1,u1,v1)  and  (x0,y0,u0,v0) (x1,y1,u1,v1) (x0,y1,u0,v1)
// with the quad's colour on all six vertices (see `TEXT_QUAD_CORNERS`).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"

namespace eng {

// Straight-alpha colour, channels in 0..1.
struct TextColor {
  float r = 1, g = 1, b = 1, a = 1;
};

enum class TextOrigin : uint8_t { TOP_LEFT, BASELINE };

// Where each line sits within the widest line (a single line is never moved).
enum class TextAlign : uint8_t { LEFT, CENTER, RIGHT };

struct TextStyle {
  float size = 32;   // pixel size of the font, in caller units
  float weight = 0;  // `wght` of a variable font; 0 = the font's default
  TextColor color{};
  float outline = 0;  // outline width in caller units; 0 = none
  TextColor outline_color{0, 0, 0, 1};
  TextColor shadow_color{0, 0, 0, 0};  // alpha 0 = no shadow
  float shadow_dx = 0, shadow_dy = 0;  // shadow offset in caller units
  float shadow_softness = 0;           // blur radius in caller units; 0 = a hard shadow
  TextOrigin origin = TextOrigin::TOP_LEFT;
  TextAlign align = TextAlign::LEFT;
  float raster_scale = 1;  // pixels per caller unit when rasterising
};

struct TextQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // rectangle in caller units, relative to the origin
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // normalised coordinates in the glyph's page
  TextColor color{};
  int page = 0;  // the atlas page that holds the glyph
};

// Corner order of the two triangles of a quad: index into {(x0,y0), (x1,y0), (x1,y1), (x0,y1)}.
inline constexpr int TEXT_QUAD_CORNERS[6] = {0, 1, 2, 0, 2, 3};

struct TextMetrics {
  float width = 0;        // the widest line's advance (outline and shadow not included)
  float height = 0;       // (lines - 1) * line_height + ascent + descent
  float ascent = 0;       // top of the first line to its baseline
  float descent = 0;      // baseline of the last line to its bottom
  float line_height = 0;  // baseline to baseline
  int lines = 0;
  int missing = 0;                 // characters the font lacks (drawn as .notdef)
  std::vector<float> line_widths;  // advance of each line
};

struct TextRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct TextLayout {
  std::vector<TextQuad> quads;  // shadow, then outline, then fill
  TextMetrics metrics;
  TextRect ink;                     // union of every quad (shadow, outline and fill)
  std::vector<GlyphPageRef> pages;  // the atlas pages the quads sample, once each
  // True once a page the quads sample has been wiped since: lay the text out again.
  bool stale(const GlyphAtlas& atlas) const { return !atlas.holds(pages); }
};

// Shaping only: no glyph is drawn, the atlas is not touched.
TextMetrics measure_text(Font& font, std::string_view utf8, const TextStyle& style);

// Shapes, packs the glyphs it needs into `atlas` and returns the quads, on as many pages as they
// take. Should a page it uses be wiped midway (an atlas whose every page is in use), the text is
// placed once more and keeps only the quads whose pages still hold them. Invalid UTF-8 bytes are
// shown as U+FFFD by the shaper; nothing throws.
TextLayout layout_text(Font& font, GlyphAtlas& atlas, std::string_view utf8,
                       const TextStyle& style);

}  // namespace eng
