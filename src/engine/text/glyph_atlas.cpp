#include "engine/text/glyph_atlas.h"

#include <algorithm>

namespace eng {

namespace {
constexpr int PAD = 1;  // transparent gap around each glyph, so filtering never bleeds a neighbour

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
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

GlyphAtlas::GlyphAtlas(int width, int height)
    : _width(std::max(width, WHITE_SIZE + 2)), _height(std::max(height, WHITE_SIZE + 2)) {
  _pixels.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4, 0);
  for (size_t i = 0; i < _pixels.size(); i += 4) {
    _pixels[i] = _pixels[i + 1] = _pixels[i + 2] = 255;  // white, transparent: tints cleanly
  }
  _put_white();
  _dirty = {0, 0, _width, _height};
}

void GlyphAtlas::_put_white() {
  for (int y = 0; y < WHITE_SIZE; ++y) {
    for (int x = 0; x < WHITE_SIZE; ++x) {
      _pixels[(static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4 +
              3] = 255;
    }
  }
  _shelf_top = WHITE_SIZE + PAD;
}

void GlyphAtlas::clear() {
  _glyphs.clear();
  _shelves.clear();
  for (size_t i = 3; i < _pixels.size(); i += 4) _pixels[i] = 0;
  _put_white();
  ++_epoch;
  ++_generation;
  _dirty = {0, 0, _width, _height};
}

const AtlasGlyph* GlyphAtlas::find(const GlyphKey& key) const {
  auto it = _glyphs.find(key);
  return it == _glyphs.end() ? nullptr : &it->second;
}

const AtlasGlyph* GlyphAtlas::get(Font& font, const GlyphKey& key) {
  if (auto it = _glyphs.find(key); it != _glyphs.end()) return &it->second;

  GlyphBitmap bmp;
  if (!font.render(key.glyph, static_cast<float>(key.size64) / 64.0f,
                   static_cast<float>(key.weight), key.variant,
                   static_cast<float>(key.outline64) / 64.0f,
                   static_cast<float>(key.softness64) / 64.0f, bmp)) {
    return nullptr;
  }
  AtlasGlyph g;
  g.left = bmp.left;
  g.top = bmp.top;
  g.width = bmp.width;
  g.height = bmp.height;
  if (bmp.width > 0 && bmp.height > 0) {
    int x = 0, y = 0;
    if (!_allocate(bmp.width, bmp.height, x, y)) {
      // The page is full: start it again. Whatever was laid out before must be laid out anew,
      // which the epoch tells its owners.
      clear();
      if (!_allocate(bmp.width, bmp.height, x, y)) return nullptr;
    }
    g.x = x;
    g.y = y;
    _blit(bmp, x, y);
  }
  ++_packed_total;
  return &_glyphs.emplace(key, g).first->second;
}

bool GlyphAtlas::_allocate(int w, int h, int& x, int& y) {
  const int cw = w + 2 * PAD;
  const int ch = h + 2 * PAD;
  // The lowest shelf that takes the glyph without wasting more than a third of its height.
  Shelf* best = nullptr;
  for (Shelf& s : _shelves) {
    if (s.height < ch || s.height > ch + ch / 3 + 2 || s.next_x + cw > _width) continue;
    if (!best || s.height < best->height) best = &s;
  }
  if (!best) {
    if (cw > _width || _shelf_top + ch > _height) return false;
    _shelves.push_back({_shelf_top, ch, 0});
    _shelf_top += ch;
    best = &_shelves.back();
  }
  x = best->next_x + PAD;
  y = best->y + PAD;
  best->next_x += cw;
  return true;
}

void GlyphAtlas::_blit(const GlyphBitmap& bmp, int x, int y) {
  for (int row = 0; row < bmp.height; ++row) {
    size_t dst =
        (static_cast<size_t>(y + row) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4;
    const uint8_t* src =
        bmp.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(bmp.width);
    for (int col = 0; col < bmp.width; ++col)
      _pixels[dst + static_cast<size_t>(col) * 4 + 3] = src[col];
  }
  _touch(x - PAD, y - PAD, bmp.width + 2 * PAD, bmp.height + 2 * PAD);
}

void GlyphAtlas::_touch(int x, int y, int w, int h) {
  ++_generation;
  if (_dirty.empty()) {
    _dirty = {x, y, w, h};
    return;
  }
  int x0 = std::min(_dirty.x, x), y0 = std::min(_dirty.y, y);
  int x1 = std::max(_dirty.x + _dirty.width, x + w), y1 = std::max(_dirty.y + _dirty.height, y + h);
  _dirty = {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace eng
