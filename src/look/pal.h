#pragma once
// The colours of the race world and the few drawings that several screens share. A theme palette
// gives the whole world its look (snow, road ice, cracks, the tint laid over every sprite, the
// strength of the lights at dusk and night, how thick the snow falls) and its route card its
// colour; there is one for each theme of the rules (rules/theme.h), at that theme's place in
// THEMES, which the build checks. The gift colours paint the boxes in the air. Pal has no
// instances: everything is a class-level constant or function, and the only state is the glow
// texture, made on first request and kept for the run.
//
// Colour arithmetic is the engine's (Color::alpha_mul, darkened, lightened); the helpers below only
// give it the words the world's recipes use.

#include <array>
#include <string_view>

#include "engine/canvas.h"
#include "engine/color.h"
#include "engine/geom.h"
#include "engine/item.h"
#include "engine/texture.h"
#include "rules/theme.h"

namespace tavro {

struct ThemePalette {
  Theme theme = Theme::Day;
  eng::Color snow;
  eng::Color snow_shade;
  eng::Color ice;
  eng::Color ice_dark;
  eng::Color ice_light;
  eng::Color crack;
  eng::Color tint;
  float glow = 0.0f;   // strength of the light halos; 0: none are made
  eng::Color card;     // the route card's colour on the routes screen
  int snowflakes = 0;  // flakes of the falling snow alive at once
};

// How an item is blended over what lies beneath it.
struct Material {
  eng::Blend blend = eng::Blend::Normal;
  void apply(eng::Item& item) const { item.set_blend(blend); }
};

class Pal {
 public:
  static const std::array<ThemePalette, THEME_COUNT> THEMES;  // one per Theme, in its order
  static const std::array<eng::Color, 5> GIFT_COLORS;
  static const eng::Color INK;  // "1b1530", the outline of gifts and stars
  static constexpr int GLOW_SIZE = 128;

  static const ThemePalette& get_theme(Theme t) { return THEMES[static_cast<std::size_t>(t)]; }
  // The gift colour of a flight id (negative ids wrap the same way).
  static const eng::Color& gift_color(int id);

  // The soft round light every glow is drawn with (the same texture on every call).
  static const eng::TextureRef& glow_tex();
  // A new material that adds light: source colour, weighted by its alpha, added to the screen.
  static Material add_material() { return Material{eng::Blend::Add}; }

  // A gift box centred at c, scaled by s, body colour col, turned by rot. Leaves the canvas
  // transform at identity.
  static void draw_gift(eng::Canvas& ci, eng::Vec2 c, float s, const eng::Color& col,
                        float rot = 0.0f);
  // A five-pointed star of tip radius r, over an enlarged star in `outline` unless its alpha is 0.
  static void draw_star(eng::Canvas& ci, eng::Vec2 c, float r, const eng::Color& col,
                        const eng::Color& outline = INK);

  // The colour arithmetic of the recipes.
  static constexpr eng::Color alpha(const eng::Color& c, float m) { return c.alpha_mul(m); }
  static constexpr eng::Color darken(const eng::Color& c, float f) { return c.darkened(f); }
  static constexpr eng::Color lighten(const eng::Color& c, float f) { return c.lightened(f); }
};

}  // namespace tavro
