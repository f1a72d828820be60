#pragma once
// Test helpers for text: the two game fonts, and a CPU compositor that paints text quads over the
// glyph atlas into an RGBA picture the way the renderer's triangles would, so tests can count ink
// and save what they drew as a PNG.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"

namespace text_test {

inline std::string font_path(const char* file) {
  return std::string(TAVRO_SOURCE_DIR) + "/assets/fonts/" + file;
}

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;  // straight colour, 0..1

  Canvas(int w, int h, eng::TextColor bg) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = bg.r, rgba[i + 1] = bg.g, rgba[i + 2] = bg.b, rgba[i + 3] = bg.a;
    }
  }

  // Nearest-texel sampling: at a raster scale of 1 every quad lies on whole pixels.
  void draw(const eng::TextLayout& layout, const eng::GlyphAtlas& atlas, float ox, float oy) {
    const auto& px = atlas.pixels();
    for (const eng::TextQuad& q : layout.quads) {
      const int x0 = int(std::floor(q.x0 + ox)), y0 = int(std::floor(q.y0 + oy));
      const int x1 = int(std::ceil(q.x1 + ox)), y1 = int(std::ceil(q.y1 + oy));
      for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
          float fu = (float(x) + 0.5f - ox - q.x0) / (q.x1 - q.x0);
          float fv = (float(y) + 0.5f - oy - q.y0) / (q.y1 - q.y0);
          int tx = std::clamp(int((q.u0 + (q.u1 - q.u0) * fu) * float(atlas.width())), 0,
                              atlas.width() - 1);
          int ty = std::clamp(int((q.v0 + (q.v1 - q.v0) * fv) * float(atlas.height())), 0,
                              atlas.height() - 1);
          float a = float(px[(size_t(ty) * size_t(atlas.width()) + size_t(tx)) * 4 + 3]) / 255.0f;
          a *= q.color.a;
          float* d = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
          d[0] = q.color.r * a + d[0] * (1 - a);
          d[1] = q.color.g * a + d[1] * (1 - a);
          d[2] = q.color.b * a + d[2] * (1 - a);
          d[3] = a + d[3] * (1 - a);
        }
      }
    }
  }

  bool save_png(const std::string& path) const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int y = 0; y < height; ++y) {
      auto* row = static_cast<uint8_t*>(s->pixels) + ptrdiff_t(y) * s->pitch;
      for (int x = 0; x < width * 4; ++x) {
        row[x] = uint8_t(std::lround(
            std::clamp(rgba[size_t(y) * size_t(width) * 4 + size_t(x)], 0.0f, 1.0f) * 255.0f));
      }
    }
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
  }
};

// Sum of the atlas coverage under a layout's fill quads (in coverage units 0..1 per texel).
inline double fill_ink(const eng::TextLayout& layout, const eng::GlyphAtlas& atlas,
                       eng::TextColor fill) {
  double ink = 0;
  const auto& px = atlas.pixels();
  for (const eng::TextQuad& q : layout.quads) {
    if (q.color.r != fill.r || q.color.g != fill.g || q.color.b != fill.b) continue;
    int tx0 = int(std::lround(q.u0 * float(atlas.width())));
    int ty0 = int(std::lround(q.v0 * float(atlas.height())));
    int tx1 = int(std::lround(q.u1 * float(atlas.width())));
    int ty1 = int(std::lround(q.v1 * float(atlas.height())));
    for (int y = ty0; y < ty1; ++y) {
      for (int x = tx0; x < tx1; ++x) {
        ink += px[(size_t(y) * size_t(atlas.width()) + size_t(x)) * 4 + 3] / 255.0;
      }
    }
  }
  return ink;
}

}  // namespace text_test
