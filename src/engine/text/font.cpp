/*
 * Opens a font with FreeType, shapes text with HarfBuzz over the same face, and rasterises single
 * glyphs to 8-bit coverage. Loading goes from file to bytes to face, stroker and shaper, and the
 * constructor then reads the weight axis. The face, the shaping buffer and the stroker are shared,
 * changeable state: line_metrics, shape and render each go through _select first, which brings the
 * face to the requested size and weight. Two calls on one Font must therefore not overlap.
 */
#include "engine/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MULTIPLE_MASTERS_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "engine/file_bytes.h"
#include "engine/text/glyph_blur.h"

namespace eng {

namespace {

std::atomic<uint32_t> g_next_font_id{1};

// FreeType and HarfBuzz positions here are 26.6 fixed point, 64 units to a pixel: 1184 becomes
// 18.5.
constexpr float from26_6(long v) {
  return static_cast<float>(v) / 64.0f;
}

// Glyph pictures come from a copy of the glyph so the face's slot can be reused at once.
struct GlyphHolder {
  // Owned by the holder. Stroking and rasterising in render replace this pointer and free the
  // glyph it held, so the destructor releases whichever one is current.
  FT_Glyph glyph = nullptr;
  ~GlyphHolder() {
    if (glyph) FT_Done_Glyph(glyph);
  }
};

void copy_bitmap(const FT_BitmapGlyph bg, GlyphBitmap& out) {
  const FT_Bitmap& b = bg->bitmap;
  out.width = static_cast<int>(b.width);
  out.height = static_cast<int>(b.rows);
  out.left = bg->left;
  // FreeType counts `top` upwards from the baseline and GlyphBitmap counts downwards: a picture
  // starting 12 pixels above the baseline gets -12.
  out.top = -bg->top;
  out.coverage.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  for (int row = 0; row < out.height; ++row) {
    // Rows are `pitch` bytes apart, which may be more than the width, so each row is found by
    // pitch and packed tightly in `coverage`.
    const unsigned char* src = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
    std::copy(src, src + out.width, out.coverage.begin() + static_cast<ptrdiff_t>(row) * out.width);
  }
}

}  // namespace

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  hb_font_t* hb = nullptr;
  hb_buffer_t* buffer = nullptr;
  // FreeType reads the font from this memory without copying it, so it must stay unchanged while
  // `face` is open. The destructor closes the face in its body, before members such as this one
  // are destroyed.
  std::vector<uint8_t> bytes;
  std::vector<FT_Fixed> coords;  // design coordinates of every axis, defaults first
  // The size, in 1/64 pixel, and the weight the face is set to now; _select compares requests with
  // them.
  long size64 = -1;
  int weight = -1;

  // Releases in reverse order of creation: the shaper holds a reference to the face, and the
  // stroker and face belong to the library. The null checks let from_memory return early at any
  // step with only some of them made.
  ~Impl() {
    if (buffer) hb_buffer_destroy(buffer);
    if (hb) hb_font_destroy(hb);
    if (stroker) FT_Stroker_Done(stroker);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontLoad Font::load(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return {nullptr, "cannot open font file '" + path + "': no such file"};
  }
  const auto text = read_file(path);
  if (!text) return {nullptr, "cannot read font file '" + path + "'"};
  return from_memory(std::vector<uint8_t>(text->begin(), text->end()), path);
}

FontLoad Font::from_memory(std::vector<uint8_t> bytes, const std::string& name) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  if (FT_Init_FreeType(&impl->library) != 0) {
    return {nullptr, "cannot start FreeType for font '" + name + "'"};
  }
  if (impl->bytes.empty() ||
      FT_New_Memory_Face(impl->library, impl->bytes.data(),
                         static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face) != 0) {
    return {nullptr, "'" + name + "' is not a font file FreeType can read"};
  }
  if (!FT_IS_SCALABLE(impl->face)) {
    return {nullptr, "'" + name + "' is not a scalable (TrueType or OpenType) font"};
  }
  if (FT_Stroker_New(impl->library, &impl->stroker) != 0) {
    return {nullptr, "cannot make an outline stroker for font '" + name + "'"};
  }
  // At 72 dpi a point is a pixel, so 16 * 64 asks for 16 pixels. A size is set before the HarfBuzz
  // font is made because that font takes its scale from the face.
  if (FT_Set_Char_Size(impl->face, 0, 16 * 64, 72, 72) != 0) {
    return {nullptr, "'" + name + "' cannot be scaled"};
  }
  impl->size64 = 16 * 64;
  impl->hb = hb_ft_font_create_referenced(impl->face);
  impl->buffer = hb_buffer_create();
  if (!impl->hb || !hb_buffer_allocation_successful(impl->buffer)) {
    return {nullptr, "cannot make a shaper for font '" + name + "'"};
  }

  std::unique_ptr<Font> font(new Font(std::move(impl), name));
  return {std::move(font), {}};
}

Font::Font(std::unique_ptr<Impl> impl, std::string name)
    : _impl(std::move(impl)), _name(std::move(name)), _id(g_next_font_id++) {
  FT_MM_Var* mm = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(_impl->face) && FT_Get_MM_Var(_impl->face, &mm) == 0) {
    _impl->coords.resize(mm->num_axis);
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
      // Each axis starts at its default, so changing the weight later leaves width, slant and the
      // like alone. Axis values are 16.16 fixed point: 26214400 / 65536 is weight 400.
      _impl->coords[i] = mm->axis[i].def;
      if (mm->axis[i].tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
        _wght_axis = static_cast<int>(i);
        _wght_default = static_cast<float>(mm->axis[i].def) / 65536.0f;
        _wght_min = static_cast<float>(mm->axis[i].minimum) / 65536.0f;
        _wght_max = static_cast<float>(mm->axis[i].maximum) / 65536.0f;
      }
    }
    FT_Done_MM_Var(_impl->library, mm);
  }
  // A newly opened face stands at its default weight, so the first request for that weight changes
  // nothing.
  _impl->weight = static_cast<int>(std::lround(_wght_default));
}

Font::~Font() = default;

// Sizes are clamped to 1 to 2048 pixels and rounded to 1/64 pixel: 12.3 becomes 787 units. NaN and
// infinity are refused first, as clamping and rounding give no usable number for NaN.
bool Font::_select(float size_px, float weight) {
  if (!std::isfinite(size_px)) return false;
  long size64 = std::lround(std::clamp(size_px, 1.0f, 2048.0f) * 64.0f);
  int w = quantised_weight(weight);
  bool changed = false;
  if (size64 != _impl->size64) {
    if (FT_Set_Char_Size(_impl->face, 0, size64, 72, 72) != 0) return false;
    _impl->size64 = size64;
    changed = true;
  }
  if (_wght_axis >= 0 && w != _impl->weight) {
    _impl->coords[static_cast<size_t>(_wght_axis)] = static_cast<FT_Fixed>(w) * 65536;
    if (FT_Set_Var_Design_Coordinates(_impl->face, static_cast<FT_UInt>(_impl->coords.size()),
                                      _impl->coords.data()) != 0) {
      return false;
    }
    _impl->weight = w;
    changed = true;
  }
  // HarfBuzz keeps its own scale and variation settings taken from the face; without this call it
  // would go on shaping at the previous size or weight.
  if (changed) hb_ft_font_changed(_impl->hb);
  return true;
}

// With an axis of 200 to 900, 450.6 gives 451 and 1000 gives 900.
int Font::quantised_weight(float weight) const {
  if (_wght_axis < 0) return 0;
  // Not above zero (NaN included) means the default.
  return !(weight > 0) ? static_cast<int>(std::lround(_wght_default))
                       : static_cast<int>(std::lround(std::clamp(weight, _wght_min, _wght_max)));
}

LineMetrics Font::line_metrics(float size_px, float weight) {
  LineMetrics m;
  if (!_select(size_px, weight)) return m;
  const FT_Size_Metrics& sm = _impl->face->size->metrics;
  m.ascent = from26_6(sm.ascender);
  // FreeType's descender is negative below the baseline, while LineMetrics wants a positive
  // distance.
  m.descent = -from26_6(sm.descender);
  m.line_height = from26_6(sm.height);
  // Keeps neighbouring lines from overlapping: ascent 15, descent 5 and a font height of 18 give
  // 20.
  if (m.line_height < m.ascent + m.descent) m.line_height = m.ascent + m.descent;
  return m;
}

std::vector<ShapedGlyph> Font::shape(std::string_view utf8, float size_px, float weight) {
  std::vector<ShapedGlyph> out;
  if (utf8.empty() || !_select(size_px, weight)) return out;
  hb_buffer_t* buf = _impl->buffer;
  // The buffer is reused between calls, so old text is cleared and the direction, script and
  // language are set anew. Text is shaped as left-to-right Latin whatever characters it holds.
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, utf8.data(), static_cast<int>(utf8.size()), 0,
                     static_cast<int>(utf8.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
  hb_buffer_set_language(buf, hb_language_from_string("pt-BR", -1));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(_impl->hb, buf, nullptr, 0);

  unsigned int n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  out.reserve(n);
  for (unsigned int i = 0; i < n; ++i) {
    ShapedGlyph g;
    // After shaping, `codepoint` holds a glyph index, no longer a character. One glyph may stand
    // for several characters, as in a ligature, so `cluster` is what leads back to the text.
    g.glyph = info[i].codepoint;
    g.cluster = info[i].cluster;
    g.x_advance = from26_6(pos[i].x_advance);
    g.y_advance = -from26_6(pos[i].y_advance);
    g.x_offset = from26_6(pos[i].x_offset);
    g.y_offset = -from26_6(pos[i].y_offset);
    out.push_back(g);
  }
  return out;
}

uint32_t Font::glyph_index(char32_t code_point) const {
  return FT_Get_Char_Index(_impl->face, static_cast<FT_ULong>(code_point));
}

namespace {

// Twice the signed area of one contour, its control points taken as corners: enough to tell
// which way it turns.
double contour_area2(const FT_Outline& o, int first, int last) {
  // The sign gives the direction, with y upwards: a square of side 64 walked counter-clockwise
  // sums to 8192, and clockwise to -8192. The last point pairs with the first to close the
  // contour.
  double a = 0;
  for (int i = first; i <= last; ++i) {
    const FT_Vector& p = o.points[i];
    const FT_Vector& q = o.points[i == last ? first : i + 1];
    a += double(p.x) * double(q.y) - double(q.x) * double(p.y);
  }
  return a;
}

// Keeps only the contours that turn the way the largest one does: the holes of a grown glyph
// go, so an outline drawn under the fill also covers the counters of "o" and "d" instead of
// letting the background show through them.
void drop_holes(FT_Outline& o) {
  if (o.n_contours < 2) return;
  // Keeps its sign: the contour with the largest absolute area decides which direction stays.
  double main = 0;
  for (int c = 0, first = 0; c < o.n_contours; first = o.contours[c] + 1, ++c) {
    const double a = contour_area2(o, first, o.contours[c]);
    if (std::abs(a) > std::abs(main)) main = a;
  }
  // Compacts the outline in place. `put` never passes the point being read, so nothing is
  // overwritten before it is copied. Contours ending at points 11, 19 and 27 with the second
  // dropped end at 11 and 19, leaving 20 points. The loop may still read `contours[c]` for the
  // next start: that entry is rewritten only when nothing was dropped before it, and then with the
  // same value.
  int kept = 0, put = 0;
  for (int c = 0, first = 0; c < o.n_contours; first = o.contours[c] + 1, ++c) {
    const int last = o.contours[c];
    if ((contour_area2(o, first, last) > 0) != (main > 0)) continue;
    for (int i = first; i <= last; ++i, ++put) {
      o.points[put] = o.points[i];
      o.tags[put] = o.tags[i];
    }
    o.contours[kept++] = static_cast<short>(put - 1);
  }
  o.n_contours = static_cast<short>(kept);
  o.n_points = static_cast<short>(put);
}

}  // namespace

bool Font::render(uint32_t glyph, float size_px, float weight, GlyphVariant variant, float outline,
                  float softness, GlyphBitmap& out) {
  out = {};
  if (!_select(size_px, weight)) return false;
  // Embedded bitmaps are skipped because the stroker needs an outline to work on.
  if (FT_Load_Glyph(_impl->face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
    return false;
  }
  FT_GlyphSlot slot = _impl->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (slot->outline.n_points == 0) return true;  // a space: no ink, nothing to pack

  GlyphHolder holder;
  if (FT_Get_Glyph(slot, &holder.glyph) != 0) return false;

  // A plain fill ignores `outline`. For the other two variants the stroke radius is in 1/64 pixel,
  // so 1.5 pixels becomes 96.
  bool dilate =
      outline > 0 && (variant == GlyphVariant::OUTLINE || variant == GlyphVariant::SHADOW);
  if (dilate) {
    // The outer border of the stroke, filled, is the glyph grown by `outline` on every side: drawn
    // under the fill it reads as an outline, and its blur is the shadow of outlined text.
    FT_Stroker_Set(_impl->stroker, std::lround(outline * 64.0f), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    if (FT_Glyph_StrokeBorder(&holder.glyph, _impl->stroker, /*inside=*/0, 1) != 0) return false;
    if (holder.glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      drop_holes(reinterpret_cast<FT_OutlineGlyph>(holder.glyph)->outline);
  }
  // On success this replaces the outline in the holder with a bitmap glyph, which is what makes
  // the cast below valid.
  if (FT_Glyph_To_Bitmap(&holder.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return false;
  copy_bitmap(reinterpret_cast<FT_BitmapGlyph>(holder.glyph), out);

  // The blur works on coverage, so it comes after the copy. With `softness` at 0 a shadow is the
  // same picture as the fill or the outline.
  if (variant == GlyphVariant::SHADOW && softness > 0) blur_coverage(out, softness);
  return true;
}

}  // namespace eng
