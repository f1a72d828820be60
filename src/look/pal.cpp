/*
 * Holds the shared colours and the small shapes the world view draws with. The palettes and gift
 * colours are fixed tables. The glow texture is computed pixel by pixel on first use and then
 * kept, while gifts and stars are painted afresh on the caller's canvas at each call, back to
 * front, so the dark or outline shape goes down before the colour that covers its middle.
 */
#include "look/pal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tavro {

using eng::Color;

constexpr std::array<ThemePalette, THEME_COUNT> Pal::THEMES = {{
    {Theme::Day, Color::hex("f3f8ff"), Color::hex("d6e5f7"), Color::hex("9fd8f5"),
     Color::hex("6fb6e3"), Color::hex("d4f1ff"), Color(0.25f, 0.45f, 0.65f, 0.35f), Color(1, 1, 1),
     0.0f, Color::hex("7dd3fc"), 45},
    {Theme::Dusk, Color::hex("f6e9f0"), Color::hex("d9c6dc"), Color::hex("a7c5ec"),
     Color::hex("7b98d1"), Color::hex("dfe2fb"), Color(0.3f, 0.32f, 0.6f, 0.35f),
     Color(1.0f, 0.9f, 0.92f), 0.55f, Color::hex("f472b6"), 70},
    {Theme::Night, Color::hex("8d9cc8"), Color::hex("6f7db0"), Color::hex("365a99"),
     Color::hex("27427a"), Color::hex("5b80bf"), Color(0.75f, 0.85f, 1.0f, 0.18f),
     Color(0.66f, 0.7f, 0.95f), 1.0f, Color::hex("1e3a8a"), 70},
}};
// A theme of the rules without its palette here would leave a default record in its place.
static_assert(keyed_by_theme(Pal::THEMES), "Pal::THEMES: one palette per Theme, in its order");

const std::array<Color, 5> Pal::GIFT_COLORS = {Color::hex("e8384f"), Color::hex("2fb36b"),
                                               Color::hex("3b82f6"), Color::hex("a855f7"),
                                               Color::hex("f97316")};

const Color Pal::INK = Color::hex("1b1530");

// The same id gives the same colour, so a gift keeps its look from flight to chimney. C++ leaves a
// negative remainder for a negative id: -1 gives -1, then 4, the last colour.
const Color& Pal::gift_color(int id) {
  int i = id % 5;
  if (i < 0) i += 5;
  return GIFT_COLORS[static_cast<size_t>(i)];
}

const eng::TextureRef& Pal::glow_tex() {
  static const eng::TextureRef tex = [] {
    std::vector<std::uint8_t> px(size_t(GLOW_SIZE) * GLOW_SIZE * 4, 255);
    const float half = GLOW_SIZE * 0.5f;
    for (int y = 0; y < GLOW_SIZE; ++y)
      for (int x = 0; x < GLOW_SIZE; ++x) {
        // Sampled at pixel centres, in units of half the width.
        float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
        float d = std::sqrt(dx * dx + dy * dy);
        // Alpha falls from 1 at the centre to 0.35 at d = 0.45, then to 0 at the rim; d = 0.725
        // gives 0.175, stored as 45. Corners beyond d = 1 stay clear.
        float a = 0.0f;
        if (d <= 0.45f)
          a = 1.0f - (1.0f - 0.35f) * (d / 0.45f);
        else if (d <= 1.0f)
          a = 0.35f * (1.0f - (d - 0.45f) / 0.55f);
        px[(size_t(y) * GLOW_SIZE + size_t(x)) * 4 + 3] =
            static_cast<std::uint8_t>(std::lround(a * 255.0f));
      }
    return eng::Texture::from_pixels(GLOW_SIZE, GLOW_SIZE, std::move(px));
  }();
  return tex;
}

// Ends with the canvas transform reset, so a caller that had set its own must set it again.
void Pal::draw_gift(eng::Canvas& ci, eng::Vec2 c, float s, const Color& col, float rot) {
  static const Color ribbon = Color::hex("ffd84a");
  ci.set_transform(c, rot, {s, s});
  ci.rect({-13, -11, 26, 22}, INK);
  ci.rect({-11, -9, 22, 18}, col);
  ci.rect({-11, -9, 22, 5}, lighten(col, 0.25f));
  ci.rect({-3, -9, 6, 18}, ribbon);
  ci.rect({-11, -2, 22, 5}, ribbon);
  ci.circle({-5, -12}, 5, INK);
  ci.circle({5, -12}, 5, INK);
  ci.circle({-5, -12}, 3.5f, ribbon);
  ci.circle({5, -12}, 3.5f, ribbon);
  ci.reset_transform();
}

void Pal::draw_star(eng::Canvas& ci, eng::Vec2 c, float r, const Color& col, const Color& outline) {
  auto star = [&](float tip, float inner) {
    std::array<eng::Vec2, 10> pts;
    for (int i = 0; i < 10; ++i) {
      // Starts straight up, as y grows downwards, and steps 36 degrees, alternating tip and notch.
      float a = -eng::PI / 2 + float(i) * eng::PI / 5;
      float d = i % 2 == 0 ? tip : inner;
      pts[size_t(i)] = c + eng::Vec2{std::cos(a), std::sin(a)} * d;
    }
    return pts;
  };
  if (outline.a > 0.0f) {
    // Both radii grow by 3: r = 18 gives 21 and 11.1 behind 18 and 8.1.
    auto o = star(r + 3, 0.45f * r + 3);
    ci.polygon(o, outline);
  }
  auto s = star(r, 0.45f * r);
  ci.polygon(s, col);
}

}  // namespace tavro
