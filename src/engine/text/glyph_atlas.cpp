#include "engine/text/glyph_atlas.h"

#include <algorithm>
#include <atomic>

namespace eng {

namespace {
constexpr int PAD = 1;  // transparent gap around each glyph, so filtering never bleeds a neighbour
constexpr int WHITE_CELL = GlyphAtlas::WHITE_SIZE + PAD;

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

// Stamps are unique across every atlas of the run, so a reference to a page of another atlas (a
// scene given a fresh one) never passes for a reference to this one's.
uint64_t next_stamp() {
  static std::atomic<uint64_t> n{0};
  return ++n;
}

int round_up(int v, int step) {
  return (v + step - 1) / step * step;
}

// Whether a picture of cw x ch pixels, padding included, fits an empty page of w x h.
bool fits_empty(int w, int h, int cw, int ch) {
  return (cw + WHITE_CELL <= w && ch <= h) || (cw <= w && ch + WHITE_CELL <= h);
}
}  // namespace

size_t GlyphKeyHash::operator()(const GlyphKey& k) const {
  uint64_t h = k.font;
  h = mix(h, k.glyph);
  h = mix(h, static_cast<uint32_t>(k.size64));
  h = mix(h, static_cast<uint16_t>(k.weight));
  h = mix(h, static_cast<uint8_t>(k.variant));
  h = mix(h, static_cast<uint32_t>(k.outline64));
  h = mix(h, static_cast<uint32_t>(k.softness64));
  return static_cast<size_t>(h);
}

GlyphAtlas::GlyphAtlas(int width, int height, int kept_pages, int max_pages)
    : _width(std::clamp(width, WHITE_SIZE + 2, MAX_PAGE_SIDE)),
      _height(std::clamp(height, WHITE_SIZE + 2, MAX_PAGE_SIDE)),
      _kept_pages(std::max(kept_pages, 1)),
      _max_pages(std::max(max_pages, _kept_pages)) {
  _new_page(_width, _height);
}

void GlyphAtlas::set_page_size(int width, int height) {
  width = std::clamp(width, WHITE_SIZE + 2, MAX_PAGE_SIDE);
  height = std::clamp(height, WHITE_SIZE + 2, MAX_PAGE_SIDE);
  if (width == _width && height == _height) return;
  _width = width, _height = height;
  // Pages that hold nothing yet take the new size at once.
  for (int i = 0; i < page_count(); ++i) {
    const bool empty = std::none_of(_glyphs.begin(), _glyphs.end(),
                                    [i](const auto& kv) { return kv.second.page == i; });
    if (empty && (page_width(i) != width || page_height(i) != height)) _wipe(i, width, height);
  }
}

bool GlyphAtlas::holds(std::span<const GlyphPageRef> refs) const {
  return std::all_of(refs.begin(), refs.end(), [this](const GlyphPageRef& r) { return holds(r); });
}

int GlyphAtlas::_new_page(int w, int h) {
  _pages.emplace_back();
  const int index = page_count() - 1;
  _pages.back().width = w;
  _pages.back().height = h;
  _wipe(index, w, h);
  return index;
}

void GlyphAtlas::_wipe(int index, int w, int h) {
  Page& p = _pages[size_t(index)];
  std::erase_if(_glyphs, [index](const auto& kv) { return kv.second.page == index; });
  const size_t n = size_t(w) * size_t(h) * 4;
  if (p.width != w || p.height != h || p.pixels.size() != n) {
    p.width = w, p.height = h;
    p.pixels.assign(n, 0);
    for (size_t i = 0; i < n; i += 4) p.pixels[i] = p.pixels[i + 1] = p.pixels[i + 2] = 255;
  } else {
    for (size_t i = 3; i < n; i += 4) p.pixels[i] = 0;
  }
  // White, transparent everywhere but the opaque white block: glyphs tint cleanly.
  for (int y = 0; y < WHITE_SIZE; ++y)
    for (int x = 0; x < WHITE_SIZE; ++x)
      p.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = 255;
  p.skyline = {{0, WHITE_CELL, WHITE_CELL}, {WHITE_CELL, 0, w - WHITE_CELL}};
  p.stamp = next_stamp();
  p.dirty = {0, 0, w, h};
  ++_generation;
}

void GlyphAtlas::clear() {
  _glyphs.clear();
  _pages.resize(1);
  _wipe(0, _width, _height);
}

const AtlasGlyph* GlyphAtlas::find(const GlyphKey& key) const {
  auto it = _glyphs.find(key);
  return it == _glyphs.end() ? nullptr : &it->second;
}

const AtlasGlyph* GlyphAtlas::get(Font& font, const GlyphKey& key) {
  if (auto it = _glyphs.find(key); it != _glyphs.end()) {
    mark_used(it->second.page);
    return &it->second;
  }

  GlyphBitmap bmp;
  if (!font.render(key.glyph, static_cast<float>(key.size64) / 64.0f,
                   static_cast<float>(key.weight), key.variant,
                   static_cast<float>(key.outline64) / 64.0f,
                   static_cast<float>(key.softness64) / 64.0f, bmp)) {
    return nullptr;
  }
  AtlasGlyph g;
  g.page = -1;  // no ink, no page
  g.left = bmp.left;
  g.top = bmp.top;
  g.width = bmp.width;
  g.height = bmp.height;
  if (bmp.width > 0 && bmp.height > 0) {
    if (!_allocate(bmp.width, bmp.height, g.page, g.x, g.y)) return nullptr;
    _blit(_pages[size_t(g.page)], bmp, g.x, g.y);
    mark_used(g.page);
  }
  ++_packed_total;
  return &_glyphs.emplace(key, g).first->second;
}

bool GlyphAtlas::_allocate(int w, int h, int& page, int& x, int& y) {
  const int cw = w + 2 * PAD;
  const int ch = h + 2 * PAD;
  for (int i = 0; i < page_count(); ++i) {
    Page& p = _pages[size_t(i)];
    if (_place(p, cw, ch, x, y)) return page = i, true;
  }
  // No room: a page of its own size for a glyph larger than a page, else an ordinary one.
  int pw = _width, ph = _height;
  if (!fits_empty(pw, ph, cw, ch)) {
    pw = std::max(_width, round_up(cw + WHITE_CELL, 64));
    ph = std::max(_height, round_up(ch, 64));
    if (pw > MAX_PAGE_SIDE || ph > MAX_PAGE_SIDE) return false;
  }
  // The page unused the longest, if no drawing of this frame or the last uses it: what the last
  // frame drew is most likely drawn again, and a page wiped under it would have its text laid
  // out anew, and make room for that by wiping the next.
  int oldest = 0;
  for (int i = 1; i < page_count(); ++i)
    if (_pages[size_t(i)].used < _pages[size_t(oldest)].used) oldest = i;
  const bool idle = _pages[size_t(oldest)].used + 1 < _frame;
  if (page_count() < _kept_pages || (!idle && page_count() < _max_pages)) {
    page = _new_page(pw, ph);
  } else {
    page = oldest;
    ++_wipes;
    if (!idle) ++_forced_wipes;
    _wipe(page, pw, ph);
  }
  return _place(_pages[size_t(page)], cw, ch, x, y);
}

bool GlyphAtlas::_place(Page& p, int cw, int ch, int& x, int& y) {
  std::vector<Span>& sky = p.skyline;
  // Bottom-left: the place whose top is highest up the page, the leftmost of those.
  size_t best = sky.size();
  int best_y = 0;
  for (size_t i = 0; i < sky.size(); ++i) {
    if (sky[i].x + cw > p.width) break;
    int top = 0;
    for (size_t j = i; j < sky.size() && sky[j].x < sky[i].x + cw; ++j)
      top = std::max(top, sky[j].y);
    if (top + ch > p.height) continue;
    if (best == sky.size() || top < best_y) best = i, best_y = top;
  }
  if (best == sky.size()) return false;
  const int x0 = sky[best].x, end = x0 + cw;
  // The spans under the new picture go; the one it half covers is cut.
  size_t i = best;
  while (i < sky.size() && sky[i].x < end) {
    const int span_end = sky[i].x + sky[i].width;
    if (span_end <= end) {
      sky.erase(sky.begin() + std::ptrdiff_t(i));
    } else {
      sky[i].width = span_end - end;
      sky[i].x = end;
      break;
    }
  }
  sky.insert(sky.begin() + std::ptrdiff_t(best), Span{x0, best_y + ch, cw});
  for (size_t k = 0; k + 1 < sky.size();) {
    if (sky[k].y == sky[k + 1].y) {
      sky[k].width += sky[k + 1].width;
      sky.erase(sky.begin() + std::ptrdiff_t(k + 1));
    } else {
      ++k;
    }
  }
  x = x0 + PAD;
  y = best_y + PAD;
  return true;
}

void GlyphAtlas::_blit(Page& p, const GlyphBitmap& bmp, int x, int y) {
  for (int row = 0; row < bmp.height; ++row) {
    size_t dst = (size_t(y + row) * size_t(p.width) + size_t(x)) * 4;
    const uint8_t* src = bmp.coverage.data() + size_t(row) * size_t(bmp.width);
    for (int col = 0; col < bmp.width; ++col) p.pixels[dst + size_t(col) * 4 + 3] = src[col];
  }
  _touch(p, x - PAD, y - PAD, bmp.width + 2 * PAD, bmp.height + 2 * PAD);
}

void GlyphAtlas::_touch(Page& p, int x, int y, int w, int h) {
  ++_generation;
  AtlasRect& d = p.dirty;
  if (d.empty()) {
    d = {x, y, w, h};
    return;
  }
  int x0 = std::min(d.x, x), y0 = std::min(d.y, y);
  int x1 = std::max(d.x + d.width, x + w), y1 = std::max(d.y + d.height, y + h);
  d = {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace eng
