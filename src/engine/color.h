#pragma once
// A colour as four floats in 0..1 (red, green, blue, alpha), and the colour arithmetic every part
// of the game shares: lightening moves r, g and b towards 1, darkening scales them towards 0,
// neither touches alpha; multiplying two colours is the tint used by scene items.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace eng {

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  // "ffd84a" or "#ffd84a" (opaque), "ffd84a80" (with alpha). Anything else gives nullopt.
  static constexpr std::optional<Color> parse_hex(std::string_view hex);
  // Same, for constants written in code (tables of them included): a malformed value gives
  // magenta, which shows at once.
  static constexpr Color hex(std::string_view hex);
  static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }

  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr bool operator==(const Color&) const = default;
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr Color alpha_mul(float m) const { return {r, g, b, a * m}; }
  constexpr Color lightened(float f) const {
    return {r + (1 - r) * f, g + (1 - g) * f, b + (1 - b) * f, a};
  }
  constexpr Color darkened(float f) const { return {r * (1 - f), g * (1 - f), b * (1 - f), a}; }
  // 0xRRGGBBAA with each channel clamped and rounded.
  std::uint32_t to_rgba8() const;
};

constexpr std::optional<Color> Color::parse_hex(std::string_view hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  int v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i / 2] = hi * 16 + lo;
  }
  return rgba8(static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
               static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3]));
}

constexpr Color Color::hex(std::string_view hex) {
  return parse_hex(hex).value_or(Color{1, 0, 1, 1});
}

constexpr Color lerp(const Color& x, const Color& y, float k) {
  return {x.r + (y.r - x.r) * k, x.g + (y.g - x.g) * k, x.b + (y.b - x.b) * k,
          x.a + (y.a - x.a) * k};
}

namespace colors {
inline constexpr Color WHITE{1, 1, 1, 1};
inline constexpr Color BLACK{0, 0, 0, 1};
inline constexpr Color TRANSPARENT{0, 0, 0, 0};
}  // namespace colors

}  // namespace eng
