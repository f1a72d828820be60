#pragma once
// A TrueType font, opened once and used at any pixel size and, for a variable font, any `wght`.
// It owns its FreeType face and the HarfBuzz font over it. Size and weight are not fixed at load:
// every call names the size and weight it wants and the font switches its face only when they
// differ from the last call, so one `Font` serves every label drawn with it.
//
// A file that is missing or not a font gives an empty `FontLoad` with one message that names the
// file; nothing throws and nothing is printed.
//
//   FontLoad f = Font::load("assets/fonts/Nunito.ttf");
//   if (!f) std::fprintf(stderr, "%s\n", f.error.c_str());

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Font;

// The outcome of opening a font: a font, or the reason there is none.
struct FontLoad {
  std::unique_ptr<Font> font;
  std::string error;
  explicit operator bool() const { return font != nullptr; }
};

// One glyph placed by the shaper, in pixels at the requested size; y grows downwards.
struct ShapedGlyph {
  uint32_t glyph = 0;    // glyph index in the font (0 is .notdef: the font lacks the character)
  uint32_t cluster = 0;  // byte offset in the UTF-8 input of the character it came from
  float x_advance = 0;
  float y_advance = 0;
  float x_offset = 0;
  float y_offset = 0;
};

// Vertical metrics of one line, in pixels at the requested size.
struct LineMetrics {
  float ascent = 0;       // from the top of the line to the baseline (positive)
  float descent = 0;      // from the baseline to the bottom of the line (positive)
  float line_height = 0;  // baseline to baseline
};

// Which picture of a glyph to draw.
enum class GlyphVariant : uint8_t {
  FILL,     // plain coverage
  OUTLINE,  // the glyph grown by `outline` pixels on every side (round joins), filled
  SHADOW,   // the coverage of the fill, or of the outline when there is one, blurred by `softness`
};

// A glyph picture: 8-bit coverage rows, `left`/`top` place its top-left corner relative to the
// pen position on the baseline (top is negative above the baseline).
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<uint8_t> coverage;  // width * height, row by row
};

class Font {
 public:
  static FontLoad load(const std::string& path);
  // The bytes are kept for the font's lifetime; `name` only serves in messages.
  static FontLoad from_memory(std::vector<uint8_t> bytes, const std::string& name);

  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  // Unique among the fonts of this run; the glyph atlas keys its cache with it.
  uint32_t id() const { return _id; }
  const std::string& name() const { return _name; }

  // The `wght` axis of a variable font; a static font reports false and ignores weights.
  bool has_weight_axis() const { return _wght_axis >= 0; }
  float default_weight() const { return _wght_default; }
  // The whole-number weight a request is drawn at (clamped to the axis); 0 for a static font.
  int quantised_weight(float weight) const;

  // `weight` <= 0 means the font's default. Sizes are in pixels and may be fractional.
  LineMetrics line_metrics(float size_px, float weight);
  std::vector<ShapedGlyph> shape(std::string_view utf8, float size_px, float weight);
  // The glyph index of a code point, 0 when the font has none.
  uint32_t glyph_index(char32_t code_point) const;
  // False when the glyph cannot be drawn; an empty bitmap (a space) is a success.
  bool render(uint32_t glyph, float size_px, float weight, GlyphVariant variant, float outline,
              float softness, GlyphBitmap& out);

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl, std::string name);
  bool _select(float size_px, float weight);

  std::unique_ptr<Impl> _impl;
  std::string _name;
  uint32_t _id = 0;
  int _wght_axis = -1;
  float _wght_default = 400;
  float _wght_min = 400;
  float _wght_max = 400;
};

}  // namespace eng
