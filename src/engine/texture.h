#pragma once
// An image the renderer can draw with. The pixels live on the CPU side (RGBA, 8 bits a channel);
// each renderer keeps its own GPU copy, made the first time it draws with the texture, so textures
// can be made anywhere, before a window exists or in a headless test, and may outlive a renderer.
// A texture that changes (a glyph atlas that grows) calls `mark_dirty`, which bumps its version,
// and renderers upload it again on its next use.
//
// A texture may also be a region of a shared page (see pack_textures): it has the region's size,
// maps its pixel coordinates into the page, and draws as the page, so sprites packed together
// share one batch.
//
// Every uploaded texture carries, below the image, one transparent row and three white rows. Plain
// shapes drawn between two sprites of the same texture sample the white rows, so they stay in the
// sprite's batch instead of opening a new one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/geom.h"

namespace eng {

class Texture {
 public:
  // `rgba`: w*h pixels, each four bytes in the order r, g, b, a.
  Texture(int w, int h, std::vector<std::uint8_t> rgba);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  static std::shared_ptr<Texture> from_pixels(int w, int h, std::vector<std::uint8_t> rgba);
  // A solid colour, w x h pixels.
  static std::shared_ptr<Texture> solid(int w, int h, Color c);
  // Two stops: `from` at the left (or top) edge to `to` at the right (or bottom) edge.
  static std::shared_ptr<Texture> gradient(int w, int h, Color from, Color to,
                                           bool vertical = false);
  // `inner` at the centre to `outer` at distance size/2 and beyond, linear in between.
  static std::shared_ptr<Texture> radial(int size, Color inner, Color outer);

  // The part `px` (in pixels) of `page`'s image, drawn from the page itself.
  static std::shared_ptr<Texture> region(std::shared_ptr<Texture> page, const Rect& px);

  // The texture that is drawn: the page of a region, else this one.
  const std::shared_ptr<Texture>& page() const { return _page; }
  bool is_region() const { return _page != nullptr; }

  int width() const { return _w; }
  int height() const { return _h; }
  Vec2 size() const { return {float(_w), float(_h)}; }
  const std::vector<std::uint8_t>& pixels() const { return _rgba; }
  // For writers that change pixels in place (a glyph atlas); call mark_dirty() afterwards.
  std::vector<std::uint8_t>& pixels_mut() { return _rgba; }
  // Replaces the image; its size may change.
  void replace(int w, int h, std::vector<std::uint8_t> rgba);
  void mark_dirty() { ++_version, _change_version = 0, _blank = false; }
  // Every pixel is clear, and the texture says so until its pixels next change (a picture still
  // being read): a rasteriser may skip what it would draw of it.
  void mark_blank() { _blank = true; }
  bool blank() const { return _blank; }
  // Only the pixels in `r` changed: a renderer holding the previous version updates just those.
  void mark_dirty(const Rect& r) {
    ++_version, _change_version = _version, _change = r, _blank = false;
  }
  // The rectangle behind the latest version, when that version came from mark_dirty(rect).
  const Rect* last_change() const { return _change_version == _version ? &_change : nullptr; }
  void set_smooth(bool on) { _smooth = on, ++_version, _change_version = 0; }
  bool smooth() const { return _smooth; }
  // A number no other texture of this run has; renderers key their GPU copies by it.
  std::uint64_t id() const { return _id; }
  std::uint64_t version() const { return _version; }

  // Texture coordinates of image pixel (px, py) in the uploaded texture (the page's, for a region).
  Vec2 uv(float px, float py) const {
    if (_page) return _page->uv(_origin.x + px, _origin.y + py);
    return {px / float(_w), py / float(_h + EXTRA_ROWS)};
  }
  // Texture coordinates of a white texel: the middle of the middle white row, so a rasteriser's
  // rounding of a large shape's texture coordinates by a texel stays white and inside the texture.
  Vec2 white_uv() const { return {0.5f, (float(_h) + 2.5f) / float(_h + EXTRA_ROWS)}; }

  // Rows every upload carries below the image: one transparent row, then three white rows.
  static constexpr int EXTRA_ROWS = 4;
  // The pixels as uploaded: the image, then the extra rows.
  std::vector<std::uint8_t> upload_pixels() const;

 private:
  std::shared_ptr<Texture> _page;
  Vec2 _origin;
  int _w;
  int _h;
  std::vector<std::uint8_t> _rgba;
  bool _smooth = true;
  bool _blank = false;
  std::uint64_t _id;
  std::uint64_t _version = 1;
  std::uint64_t _change_version = 0;
  Rect _change;
};

using TextureRef = std::shared_ptr<Texture>;

// Copies the images onto shared pages (shelf packing, `padding` clear pixels around each) and
// returns, in the same order, regions of those pages to draw with instead. An image larger than a
// page is returned as it was.
std::vector<TextureRef> pack_textures(const std::vector<TextureRef>& images, int page_size = 2048,
                                      int padding = 2);

}  // namespace eng
