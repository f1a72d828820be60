#include "engine/text_atlas.h"

#include <algorithm>
#include <cstring>

namespace eng {

namespace {
// Enough pages for any one frame, within a quarter of a gigabyte of pixels at worst.
constexpr int MAX_PAGES = 16;
}  // namespace

TextAtlas::TextAtlas(int page_size, int kept_pages)
    : _page_size(page_size), _atlas(page_size, page_size, kept_pages, MAX_PAGES) {
  texture(0);
}

void TextAtlas::set_raster_scale(float s) {
  _raster_scale = s > 0.0f ? s : 1.0f;
  const int side = _raster_scale <= 2.0f   ? _page_size
                   : _raster_scale <= 4.0f ? 2 * _page_size
                                           : 4 * _page_size;
  _atlas.set_page_size(side, side);
}

const TextureRef& TextAtlas::texture(int page) {
  page = std::clamp(page, 0, _atlas.page_count() - 1);
  if (_shown.size() <= std::size_t(page)) _shown.resize(std::size_t(page) + 1);
  Shown& s = _shown[std::size_t(page)];
  const int w = _atlas.page_width(page), h = _atlas.page_height(page);
  // Texture coordinates are made from the texture's size: a page wiped to another size changes
  // its texture's at once, not at the next sync.
  if (!s.texture || s.texture->width() != w || s.texture->height() != h) {
    if (s.texture)
      s.texture->replace(w, h, _atlas.pixels(page));
    else
      s.texture = Texture::from_pixels(w, h, _atlas.pixels(page));
    s.stamp = _atlas.page_ref(page).stamp;
    _atlas.mark_uploaded(page);
  }
  return s.texture;
}

void TextAtlas::sync() {
  if (_atlas.generation() == _synced) return;
  // Pages dropped by a clear take their textures with them.
  if (_shown.size() > std::size_t(_atlas.page_count()))
    _shown.resize(std::size_t(_atlas.page_count()));
  for (int page = 0; page < _atlas.page_count(); ++page) {
    texture(page);  // made, and of the page's size
    Shown& s = _shown[std::size_t(page)];
    const int w = _atlas.page_width(page), h = _atlas.page_height(page);
    const auto& src = _atlas.pixels(page);
    AtlasRect d = _atlas.dirty(page);
    const int x0 = std::clamp(d.x, 0, w), y0 = std::clamp(d.y, 0, h);
    d = {x0, y0, std::clamp(d.x + d.width, 0, w) - x0, std::clamp(d.y + d.height, 0, h) - y0};
    const std::uint64_t stamp = _atlas.page_ref(page).stamp;
    if (stamp != s.stamp) {
      // Wiped: the whole page again.
      s.texture->pixels_mut() = src;
      s.texture->mark_dirty();
      s.stamp = stamp;
    } else if (!d.empty()) {
      auto& dst = s.texture->pixels_mut();
      for (int y = d.y; y < d.y + d.height; ++y) {
        std::size_t off = (std::size_t(y) * std::size_t(w) + std::size_t(d.x)) * 4;
        std::memcpy(dst.data() + off, src.data() + off, std::size_t(d.width) * 4);
      }
      s.texture->mark_dirty(Rect{float(d.x), float(d.y), float(d.width), float(d.height)});
    }
    _atlas.mark_uploaded(page);
  }
  _synced = _atlas.generation();
}

}  // namespace eng
