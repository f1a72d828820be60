#pragma once
// Softens a glyph's coverage into a shadow: a separable Gaussian whose reach is `radius` pixels.
// The picture grows by the reach on every side so the blur is not cut off at its edges, and its
// placement moves with it, so the blurred shadow stays centred on the sharp glyph.

#include "engine/text/font.h"

namespace eng {

void blur_coverage(GlyphBitmap& bmp, float radius);

}  // namespace eng
