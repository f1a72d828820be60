#include "engine/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {
std::uint64_t next_texture_id() {
  static std::uint64_t next = 0;  // main thread only, like everything that draws
  return ++next;
}

void put(std::vector<std::uint8_t>& px, std::size_t i, Color c) {
  std::uint32_t v = c.to_rgba8();
  px[i * 4 + 0] = std::uint8_t(v >> 24);
  px[i * 4 + 1] = std::uint8_t(v >> 16);
  px[i * 4 + 2] = std::uint8_t(v >> 8);
  px[i * 4 + 3] = std::uint8_t(v);
}
}  // namespace

Texture::Texture(int w, int h, std::vector<std::uint8_t> rgba)
    : _w(std::max(1, w)), _h(std::max(1, h)), _rgba(std::move(rgba)), _id(next_texture_id()) {
  _rgba.resize(std::size_t(_w) * std::size_t(_h) * 4, 0);
}

Texture::~Texture() = default;

std::shared_ptr<Texture> Texture::from_pixels(int w, int h, std::vector<std::uint8_t> rgba) {
  return std::make_shared<Texture>(w, h, std::move(rgba));
}

std::shared_ptr<Texture> Texture::solid(int w, int h, Color c) {
  auto t = std::make_shared<Texture>(w, h, std::vector<std::uint8_t>{});
  for (std::size_t i = 0; i < std::size_t(t->_w) * std::size_t(t->_h); ++i) put(t->_rgba, i, c);
  return t;
}

std::shared_ptr<Texture> Texture::gradient(int w, int h, Color from, Color to, bool vertical) {
  auto t = std::make_shared<Texture>(w, h, std::vector<std::uint8_t>{});
  const int n = vertical ? t->_h : t->_w;
  for (int y = 0; y < t->_h; ++y)
    for (int x = 0; x < t->_w; ++x) {
      int k = vertical ? y : x;
      float f = n > 1 ? float(k) / float(n - 1) : 0.0f;
      put(t->_rgba, std::size_t(y) * std::size_t(t->_w) + std::size_t(x), lerp(from, to, f));
    }
  return t;
}

std::shared_ptr<Texture> Texture::radial(int size, Color inner, Color outer) {
  auto t = std::make_shared<Texture>(size, size, std::vector<std::uint8_t>{});
  const float c = float(t->_w) * 0.5f;
  for (int y = 0; y < t->_h; ++y)
    for (int x = 0; x < t->_w; ++x) {
      float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
      put(t->_rgba, std::size_t(y) * std::size_t(t->_w) + std::size_t(x),
          lerp(inner, outer, std::min(d, 1.0f)));
    }
  return t;
}

void Texture::replace(int w, int h, std::vector<std::uint8_t> rgba) {
  ++_version;
  _change_version = 0;
  _w = std::max(1, w);
  _h = std::max(1, h);
  _rgba = std::move(rgba);
  _rgba.resize(std::size_t(_w) * std::size_t(_h) * 4, 0);
}

std::vector<std::uint8_t> Texture::upload_pixels() const {
  const std::size_t row = std::size_t(_w) * 4;
  std::vector<std::uint8_t> up(row * std::size_t(_h + 2), 0);
  std::memcpy(up.data(), _rgba.data(), row * std::size_t(_h));
  std::fill(up.begin() + std::ptrdiff_t(row * std::size_t(_h + 1)), up.end(), std::uint8_t(255));
  return up;
}

}  // namespace eng
