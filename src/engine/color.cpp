#include "engine/color.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint8_t channel(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

std::optional<Color> Color::parse_hex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  int v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i / 2] = hi * 16 + lo;
  }
  return Color::rgba8(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                      static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3]));
}

Color Color::hex(std::string_view hex) {
  return parse_hex(hex).value_or(Color{1, 0, 1, 1});
}

std::uint32_t Color::to_rgba8() const {
  return (std::uint32_t{channel(r)} << 24) | (std::uint32_t{channel(g)} << 16) |
         (std::uint32_t{channel(b)} << 8) | std::uint32_t{channel(a)};
}

}  // namespace eng
