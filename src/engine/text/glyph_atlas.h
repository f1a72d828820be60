#pragma once
// The glyph pictures the text draws use, on RGBA8 pages that each start with a block of opaque
// white pixels, so shapes and text can go to the GPU in one batch with one texture while the
// glyphs fit one page. The same glyph at the same size, weight and variant is packed once and
// found again. Glyphs are packed bottom-left on a skyline (the lowest place along the page's
// filled outline), which wastes little of a page when sizes mix.
//
// A glyph that fits no page opens a new one, up to `kept_pages`; from then on, the page that has
// gone unused the longest is wiped for it, but never a page that a drawing of the current frame or
// the one before uses: while every page is in use, more are opened (up to `max_pages`), so however
// many glyphs one screen needs, the frame draws them all. A frame begins with `begin_frame`; a
// drawing that shows glyphs of a page kept from an earlier frame says so with `mark_used` (the
// renderer does, for every item it draws). A glyph larger than a page gets a page of its own size.
//
// Each filling of a page has a stamp that no other page of any atlas of the run ever had; what was
// laid out keeps the stamps of the pages it samples (`GlyphPageRef`) and is still right while
// `holds` says so. Pixels are R, G, B, A bytes in that order (SDL_PIXELFORMAT_RGBA32), straight
// alpha: glyphs are white with the coverage in alpha, so a vertex colour tints them.
// `generation()` counts every change of pixels, and `dirty(page)` is the rectangle of a page
// changed since its last `mark_uploaded(page)`, for a partial texture update.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/text/font.h"
#include "engine/text/glyph_page_ref.h"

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

// Where a glyph picture lies, and how to place it relative to the pen.
struct AtlasGlyph {
  int page = 0;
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
  // The side of the largest page, one glyph's own: within what every GPU the game runs on takes.
  static constexpr int MAX_PAGE_SIDE = 4096;

  // Pages of `width` x `height` pixels (a larger glyph's own page excepted).
  explicit GlyphAtlas(int width = 2048, int height = 2048, int kept_pages = 4, int max_pages = 32);

  // The size of an ordinary page.
  int width() const { return _width; }
  int height() const { return _height; }
  // The size of the pages opened or wiped from now on; pages that hold glyphs keep theirs.
  void set_page_size(int width, int height);
  int page_count() const { return int(_pages.size()); }
  int page_width(int page) const { return _pages[size_t(page)].width; }
  int page_height(int page) const { return _pages[size_t(page)].height; }
  // width * height * 4 bytes of the page.
  const std::vector<uint8_t>& pixels(int page = 0) const { return _pages[size_t(page)].pixels; }
  GlyphPageRef page_ref(int page) const { return {page, _pages[size_t(page)].stamp}; }
  // Whether the page still holds what it held when the reference was taken.
  bool holds(const GlyphPageRef& r) const {
    return r.page >= 0 && r.page < page_count() && _pages[size_t(r.page)].stamp == r.stamp;
  }
  bool holds(std::span<const GlyphPageRef> refs) const;

  // The centre of the white block of every page, in normalised coordinates of an ordinary page.
  float white_u() const { return (WHITE_SIZE * 0.5f) / static_cast<float>(_width); }
  float white_v() const { return (WHITE_SIZE * 0.5f) / static_cast<float>(_height); }

  // Finds the glyph, or rasterises it with `font` and packs it. Returns nullptr when the glyph
  // cannot be drawn or is larger than MAX_PAGE_SIDE. May wipe a page no drawing of this frame
  // uses to make room. The pointer stays valid until the next call that packs a glyph.
  const AtlasGlyph* get(Font& font, const GlyphKey& key);
  // The cached glyph, or nullptr; never rasterises.
  const AtlasGlyph* find(const GlyphKey& key) const;

  // A new frame: the pages in use are those its drawings use from now on.
  void begin_frame() { ++_frame; }
  // A drawing of this frame shows glyphs of `page`: it is not wiped before the next frame ends.
  void mark_used(int page) {
    if (page >= 0 && page < page_count()) _pages[size_t(page)].used = _frame;
  }

  // Drops every glyph; every page keeps its white block.
  void clear();

  uint64_t generation() const { return _generation; }
  AtlasRect dirty(int page = 0) const { return _pages[size_t(page)].dirty; }
  void mark_uploaded(int page = 0) { _pages[size_t(page)].dirty = {}; }

  size_t glyph_count() const { return _glyphs.size(); }
  // Number of rasterisations so far: a glyph found in the cache does not count.
  uint64_t packed_total() const { return _packed_total; }
  // Pages wiped to make room, all told.
  uint64_t wipes() const { return _wipes; }
  // Pages wiped while a drawing of the current frame still used them: only when `max_pages` pages
  // were all in use. What that frame drew of them is wrong; the next frame lays it out again.
  uint64_t forced_wipes() const { return _forced_wipes; }

 private:
  // A stretch of the page's filled outline: columns [x, x + width) are taken down to row y.
  struct Span {
    int x = 0, y = 0, width = 0;
  };
  struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<Span> skyline;
    uint64_t stamp = 0;
    uint64_t used = 0;  // the last frame that used it
    AtlasRect dirty;
  };
  // The page and place for a picture of w x h pixels, with its padding; false when none fits.
  bool _allocate(int w, int h, int& page, int& x, int& y);
  bool _place(Page& p, int cw, int ch, int& x, int& y);
  int _new_page(int w, int h);
  void _wipe(int page, int w, int h);
  void _blit(Page& p, const GlyphBitmap& bmp, int x, int y);
  void _touch(Page& p, int x, int y, int w, int h);

  int _width = 0;
  int _height = 0;
  int _kept_pages = 1;
  int _max_pages = 1;
  std::vector<Page> _pages;
  std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> _glyphs;
  uint64_t _frame = 1;
  uint64_t _generation = 1;
  uint64_t _packed_total = 0;
  uint64_t _wipes = 0;
  uint64_t _forced_wipes = 0;
};

}  // namespace eng
