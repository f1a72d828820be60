/*
 * Holds RGBA pictures in memory, four bytes a pixel, and builds them from raw pixels, a flat
 * colour or a gradient. The constructor brings the buffer to the size the dimensions call for, so
 * the builders start from an empty vector and fill it in. A region owns no pixels: it shares
 * ownership of a page texture and remembers its origin there. `pack_textures` copies many small
 * images onto shared pages, shelf by shelf, and gives back regions of those pages in the order of
 * its input.
 */
#include "engine/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace eng {

namespace {
// Ids name textures for the renderer's caches, so they are unique in the process, whichever app
// or renderer draws them: one counter for the process. Textures are made on image workers too
// (a picture decoded there), hence atomic.
std::uint64_t next_texture_id() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

void put(std::vector<std::uint8_t>& px, std::size_t i, Color c) {
  std::uint32_t v = c.to_rgba8();
  // The top byte of the packed value goes first, by shifts, so the order in memory does not depend
  // on the machine's byte order.
  px[i * 4 + 0] = std::uint8_t(v >> 24);
  px[i * 4 + 1] = std::uint8_t(v >> 16);
  px[i * 4 + 2] = std::uint8_t(v >> 8);
  px[i * 4 + 3] = std::uint8_t(v);
}
}  // namespace

Texture::Texture(int w, int h, std::vector<std::uint8_t> rgba)
    : _w(std::max(1, w)), _h(std::max(1, h)), _rgba(std::move(rgba)), _id(next_texture_id()) {
  // Sides are at least 1 by now, so the buffer is never empty. Missing bytes become transparent
  // black and extra ones are cut off.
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
      // Dividing by n - 1 makes the last pixel exactly `to`: 5 pixels give 0, 0.25, 0.5, 0.75 and
      // 1. A single pixel takes `from` and avoids a division by zero.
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
      // Measured from pixel centres, with 1 at the middle of each side. At size 4 the corner pixel
      // gives about 1.06, which is clamped to `outer`.
      float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c) / c;
      put(t->_rgba, std::size_t(y) * std::size_t(t->_w) + std::size_t(x),
          lerp(inner, outer, std::min(d, 1.0f)));
    }
  return t;
}

// The id stays the same while the version goes up, so the texture keeps its identity with new
// pixels and even a new size.
void Texture::replace(int w, int h, std::vector<std::uint8_t> rgba) {
  ++_version;
  _blank = false;
  _change_version = 0;
  _w = std::max(1, w);
  _h = std::max(1, h);
  _rgba = std::move(rgba);
  _rgba.resize(std::size_t(_w) * std::size_t(_h) * 4, 0);
}

std::vector<std::uint8_t> Texture::upload_pixels() const {
  const std::size_t row = std::size_t(_w) * 4;
  std::vector<std::uint8_t> up(row * std::size_t(_h + EXTRA_ROWS), 0);
  std::memcpy(up.data(), _rgba.data(), row * std::size_t(_h));
  // The row straight after the picture stays transparent, and what follows is opaque white: for a
  // height of 4, row 4 is clear and white starts at row 5.
  std::fill(up.begin() + std::ptrdiff_t(row * std::size_t(_h + 1)), up.end(), std::uint8_t(255));
  return up;
}

}  // namespace eng

namespace eng {

std::shared_ptr<Texture> Texture::region(std::shared_ptr<Texture> page, const Rect& px) {
  if (!page) return nullptr;
  if (page->_page) {  // a region of a region is a region of the same page
    // Origins add up: a region at (10, 20) within one that starts at (100, 50) starts at (110, 70)
    // on the page. Because of this `_page` is never itself a region.
    Rect inner{px.x + page->_origin.x, px.y + page->_origin.y, px.w, px.h};
    return region(page->_page, inner);
  }
  auto t = std::make_shared<Texture>(int(px.w), int(px.h), std::vector<std::uint8_t>{});
  t->_rgba.clear();  // the pixels live in the page
  t->_rgba.shrink_to_fit();
  t->_page = std::move(page);
  t->_origin = px.pos();
  return t;
}

std::vector<TextureRef> pack_textures(const std::vector<TextureRef>& images, int page_size,
                                      int padding) {
  std::vector<TextureRef> out(images.size());
  // Tallest first packs shelves tightly; remember where each image came from.
  std::vector<std::size_t> order(images.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so images of equal height keep their input order; null entries count as height 0 and
  // go last.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int ha = images[a] ? images[a]->height() : 0, hb = images[b] ? images[b]->height() : 0;
    return ha > hb;
  });
  struct Page {
    std::vector<std::uint8_t> px;
    int shelf_y = 0, shelf_h = 0, x = 0;
    std::vector<std::pair<std::size_t, Rect>> placed;
  };
  std::vector<Page> pages;
  for (std::size_t i : order) {
    const TextureRef& img = images[i];
    // A region has no pixels of its own to copy, so it passes through as it is.
    if (!img || img->is_region()) {
      out[i] = img;
      continue;
    }
    // Every upload adds its transparent and white rows: keep the page within `page_size` pixels
    // once they are added (2048 is the largest size some phones take).
    const int rows = page_size - Texture::EXTRA_ROWS;
    const int w = img->width() + 2 * padding, h = img->height() + 2 * padding;
    if (w > page_size || h > rows) {
      out[i] = img;
      continue;
    }
    Page* p = pages.empty() ? nullptr : &pages.back();
    // With a page of 64 and a padding of 1, images 30 wide take 32 each: two fill a shelf and the
    // third opens the next.
    if (p && p->x + w > page_size) {  // next shelf
      p->shelf_y += p->shelf_h;
      p->shelf_h = 0;
      p->x = 0;
    }
    // Only the newest page is tried; once a page is opened, the ones before it get no more images.
    if (!p || p->shelf_y + h > rows) {
      pages.emplace_back();
      p = &pages.back();
      p->px.assign(std::size_t(page_size) * std::size_t(page_size) * 4, 0);
    }
    const int x = p->x + padding, y = p->shelf_y + padding;
    const std::size_t row = std::size_t(img->width()) * 4;
    for (int r = 0; r < img->height(); ++r)
      std::memcpy(p->px.data() + (std::size_t(y + r) * std::size_t(page_size) + std::size_t(x)) * 4,
                  img->pixels().data() + std::size_t(r) * row, row);
    p->placed.emplace_back(i, Rect{float(x), float(y), float(img->width()), float(img->height())});
    p->x += w;
    p->shelf_h = std::max(p->shelf_h, h);
  }
  for (Page& p : pages) {
    // Trim the page to the rows in use.
    const int used = std::max(1, p.shelf_y + p.shelf_h);
    // Rows lie top to bottom at a fixed width, so cutting the tail leaves the placed rectangles
    // valid.
    p.px.resize(std::size_t(page_size) * std::size_t(used) * 4);
    auto page = Texture::from_pixels(page_size, used, std::move(p.px));
    for (auto& [i, r] : p.placed) {
      page->set_smooth(images[i]->smooth());
      // Each region holds a share of the page, which lives until the last of them is gone.
      out[i] = Texture::region(page, r);
    }
  }
  return out;
}

}  // namespace eng
