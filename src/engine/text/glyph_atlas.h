#pragma once
// One RGBA8 pixel page that holds every glyph picture the text draws use, plus a block of opaque
// white pixels, so shapes and text can go to the GPU in one batch with one texture. Glyphs are
// packed on shelves (rows of similar height) and kept: the same glyph at the same size, weight
// and variant is packed once and found again.
//
// The page never changes size, so a UV handed out stays valid until the page is cleared. When a
// glyph no longer fits, the page is wiped and packing starts again (the white block stays where
// it is); `epoch()` counts those wipes, and text laid out before the last wipe must be laid out
// again. `generation()` counts every change of pixels, and `dirty()` is the rectangle changed
// since the last `mark_uploaded()`, for a partial texture update.
//
// Pixels are R, G, B, A bytes in that order (SDL_PIXELFORMAT_RGBA32), straight alpha: glyphs are
// white with the coverage in alpha, so a vertex colour tints them.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/text/font.h"

namespace eng {

// Identifies one glyph picture. Sizes and widths are in 1/64 pixel so that nearby fractional sizes
// do not share a picture.
struct GlyphKey {
  uint32_t font = 0;
  uint32_t glyph = 0;
  int32_t size64 = 0;
  int16_t weight = 0;
  GlyphVariant variant = GlyphVariant::FILL;
  int32_t outline64 = 0;   // OUTLINE, and SHADOW of outlined text
  int32_t softness64 = 0;  // SHADOW only
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const;
};

// Where a glyph picture lies in the page, and how to place it relative to the pen.
struct AtlasGlyph {
  int x = 0, y = 0;           // top-left pixel in the page
  int width = 0, height = 0;  // 0 x 0 for a glyph with no ink (a space)
  int left = 0, top = 0;      // offset of the picture from the pen on the baseline
};

struct AtlasRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

class GlyphAtlas {
 public:
  static constexpr int WHITE_SIZE = 8;  // the white block covers pixels [0, 8) x [0, 8)

  explicit GlyphAtlas(int width = 2048, int height = 2048);

  int width() const { return _width; }
  int height() const { return _height; }
  const std::vector<uint8_t>& pixels() const { return _pixels; }  // width * height * 4 bytes

  // The centre of the white block, in normalised texture coordinates. Constant for the page's life.
  float white_u() const { return (WHITE_SIZE * 0.5f) / static_cast<float>(_width); }
  float white_v() const { return (WHITE_SIZE * 0.5f) / static_cast<float>(_height); }

  // Finds the glyph, or rasterises it with `font` and packs it. Returns nullptr when the glyph
  // cannot be drawn or is larger than an empty page. May clear the page (see `epoch`) to make room.
  // The pointer stays valid until the page is cleared.
  const AtlasGlyph* get(Font& font, const GlyphKey& key);
  // The cached glyph, or nullptr; never rasterises.
  const AtlasGlyph* find(const GlyphKey& key) const;

  // Drops every glyph and keeps the white block.
  void clear();

  uint64_t generation() const { return _generation; }
  uint64_t epoch() const { return _epoch; }
  AtlasRect dirty() const { return _dirty; }
  void mark_uploaded() { _dirty = {}; }

  size_t glyph_count() const { return _glyphs.size(); }
  // Number of rasterisations so far: a glyph found in the cache does not count.
  uint64_t packed_total() const { return _packed_total; }

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int next_x = 0;
  };
  bool _allocate(int w, int h, int& x, int& y);
  void _blit(const GlyphBitmap& bmp, int x, int y);
  void _touch(int x, int y, int w, int h);
  void _put_white();

  int _width = 0;
  int _height = 0;
  std::vector<uint8_t> _pixels;
  std::vector<Shelf> _shelves;
  int _shelf_top = 0;  // first row not yet taken by a shelf
  std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> _glyphs;
  uint64_t _generation = 1;
  uint64_t _epoch = 0;
  uint64_t _packed_total = 0;
  AtlasRect _dirty;
};

}  // namespace eng
