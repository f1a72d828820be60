/*
 * Blurs a glyph's coverage in place with two one-dimensional passes, rows into a float buffer and
 * then columns back into bytes, so the work per pixel grows with the reach and not with its
 * square. Values are rounded once, after the second pass.
 */
#include "engine/text/glyph_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace eng {

void blur_coverage(GlyphBitmap& bmp, float radius) {
  if (radius <= 0 || bmp.width <= 0 || bmp.height <= 0) return;
  // A radius of 2.5 gives a reach of 3, a sigma of 1.5 and a kernel of 7 weights.
  const int reach = std::max(1, static_cast<int>(std::ceil(radius)));
  // Two standard deviations fit inside the reach: the kernel is near zero where it is cut.
  const float sigma = std::max(0.5f, static_cast<float>(reach) * 0.5f);
  std::vector<float> kernel(static_cast<size_t>(2 * reach + 1));
  float sum = 0;
  for (int i = -reach; i <= reach; ++i) {
    float k = std::exp(-static_cast<float>(i * i) / (2 * sigma * sigma));
    kernel[static_cast<size_t>(i + reach)] = k;
    sum += k;
  }
  // With weights that sum to 1, an evenly covered area wider than the kernel keeps its value in
  // the middle.
  for (float& k : kernel) k /= sum;

  const int w = bmp.width + 2 * reach;
  const int h = bmp.height + 2 * reach;
  std::vector<float> src(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
  for (int y = 0; y < bmp.height; ++y) {
    for (int x = 0; x < bmp.width; ++x) {
      src[static_cast<size_t>((y + reach) * w + x + reach)] =
          bmp.coverage[static_cast<size_t>(y * bmp.width + x)];
    }
  }
  std::vector<float> tmp(src.size(), 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int i = -reach; i <= reach; ++i) {
        int sx = x + i;
        if (sx < 0 || sx >= w) continue;
        acc += src[static_cast<size_t>(y * w + sx)] * kernel[static_cast<size_t>(i + reach)];
      }
      tmp[static_cast<size_t>(y * w + x)] = acc;
    }
  }
  bmp.coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int i = -reach; i <= reach; ++i) {
        int sy = y + i;
        if (sy < 0 || sy >= h) continue;
        acc += tmp[static_cast<size_t>(sy * w + x)] * kernel[static_cast<size_t>(i + reach)];
      }
      bmp.coverage[static_cast<size_t>(y * w + x)] =
          static_cast<uint8_t>(std::clamp(std::lround(acc), 0L, 255L));
    }
  }
  // The size changes only now, because the copy into `src` steps through the old coverage by the
  // old width.
  bmp.width = w;
  bmp.height = h;
  bmp.left -= reach;
  bmp.top -= reach;
}

}  // namespace eng
