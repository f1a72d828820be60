/*
 * Packs a float colour into one 32-bit integer, red in the top byte and alpha in the lowest,
 * clamping each channel first.
 */
#include "engine/color.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
std::uint8_t channel(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

std::uint32_t Color::to_rgba8() const {
  return (std::uint32_t{channel(r)} << 24) | (std::uint32_t{channel(g)} << 16) |
         (std::uint32_t{channel(b)} << 8) | std::uint32_t{channel(a)};
}

}  // namespace eng
