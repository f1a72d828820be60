#include "engine/text_atlas.h"

#include <algorithm>
#include <cstring>

namespace eng {

TextAtlas::TextAtlas(int size)
    : _atlas(size, size),
      _texture(Texture::from_pixels(_atlas.width(), _atlas.height(), _atlas.pixels())),
      _synced(_atlas.generation()),
      _synced_epoch(_atlas.epoch()) {
  _atlas.mark_uploaded();
}

void TextAtlas::sync() {
  if (_atlas.generation() == _synced) return;
  AtlasRect d = _atlas.dirty();
  const int w = _atlas.width(), h = _atlas.height();
  const int x0 = std::clamp(d.x, 0, w), y0 = std::clamp(d.y, 0, h);
  d = {x0, y0, std::clamp(d.x + d.width, 0, w) - x0, std::clamp(d.y + d.height, 0, h) - y0};
  auto& dst = _texture->pixels_mut();
  const auto& src = _atlas.pixels();
  if (_atlas.epoch() != _synced_epoch || d.empty()) {
    dst = src;
    _texture->mark_dirty();
  } else {
    for (int y = d.y; y < d.y + d.height; ++y) {
      std::size_t off = (std::size_t(y) * std::size_t(w) + std::size_t(d.x)) * 4;
      std::memcpy(dst.data() + off, src.data() + off, std::size_t(d.width) * 4);
    }
    _texture->mark_dirty(Rect{float(d.x), float(d.y), float(d.width), float(d.height)});
  }
  _atlas.mark_uploaded();
  _synced = _atlas.generation();
  _synced_epoch = _atlas.epoch();
}

}  // namespace eng
