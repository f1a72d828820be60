#pragma once
// The engine's own triangle rasteriser, for when no GPU draws: it fills the frame's batches into a
// 32-bit pixel buffer, span by span. It follows the rules of SDL's software renderer, so the
// picture is the one SDL would make: vertex positions cut to whole pixels, a pixel drawn when its
// centre lies inside (top-left edges included), colours and texture coordinates interpolated
// exactly between the corners, nearest texels, straight alpha blended over what lies beneath or
// added to it. What it saves is SDL's way of drawing each blended triangle into a fresh surface
// the size of its bounding box and blending that whole box.
//
// SDL draws two triangles in a row that make an upright rectangle of one colour as a rectangle:
// plain, a fill of the rectangle cut to whole pixels, always blended over; textured, a copy of the
// texels, stretched (bilinear for smooth textures) when the sizes differ. So does this, with the
// same sample positions, so sprites and text look as they did.
//
// Pixels hold three colour channels in the low three bytes and alpha (or nothing) in the top one;
// `swap_rb` says the buffer keeps red in the third byte (ARGB, XRGB) rather than the first.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

#include "engine/canvas.h"

namespace eng {

struct RasterTarget {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // pixels from one row to the next
  bool swap_rb = false;
  // The buffer's alpha is 255 everywhere and stays so (cleared opaque, or not kept at all).
  bool opaque = true;
};

// An uploaded texture: the image's rows, then Texture::EXTRA_ROWS rows (one clear, the rest white)
// that are not stored but known.
struct RasterImage {
  const std::uint32_t* pixels = nullptr;  // bytes r, g, b, a
  int width = 0;
  int height = 0;  // of the image alone
  bool smooth = true;
  bool blank = false;  // every pixel of the image is clear (its extra rows are as always)
  // The texture's id and version (Texture::id, Texture::version); 0: none, and a large stretch
  // of it is not kept for the next frame.
  std::uint64_t id = 0;
  std::uint64_t version = 0;
};

// The rasteriser's working memory, kept from one call to the next so that drawing allocates
// nothing once it has grown: the sample positions and rows of a stretched picture, and the last
// large stretch (a screen's backdrop, a few megabytes), laid down again while it is drawn the same
// way. Whoever rasterises owns one (the renderer, for its frames) and it goes with its owner.
class RasterScratch {
 public:
  RasterScratch();
  ~RasterScratch();
  RasterScratch(const RasterScratch&) = delete;
  RasterScratch& operator=(const RasterScratch&) = delete;

  struct Buffers;  // raster.cpp's
  Buffers& buffers() { return *_buffers; }

 private:
  std::unique_ptr<Buffers> _buffers;
};

// Fills the whole target with one colour.
void raster_clear(const RasterTarget& t, Rgba8 c);

// Draws `count` indices' worth of triangles from `verts`; textured when `image` is given.
void raster_triangles(const RasterTarget& t, const SDL_Vertex* verts, const int* indices, int count,
                      const RasterImage* image, Blend blend, RasterScratch& scratch);

}  // namespace eng
