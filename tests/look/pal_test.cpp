// The shared drawing helpers: the glow's light profile, the gift leaving the canvas as it found
// it in a clean state, the star's outline rule and the themes' palettes.

#include "look/pal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/canvas.h"

namespace tavro {
namespace {

int alpha_at(const eng::Texture& t, int x, int y) {
  return t.pixels()[(size_t(y) * size_t(t.width()) + size_t(x)) * 4 + 3];
}

TEST(Pal, GlowFallsOffFromTheCentreToNothingAtTheEdge) {
  const eng::TextureRef& g = Pal::glow_tex();
  ASSERT_EQ(g.get(), Pal::glow_tex().get());
  ASSERT_EQ(g->width(), 128);
  EXPECT_GE(alpha_at(*g, 64, 64), 250);  // almost 1 at the centre
  // 0.45 of the half width out (29 px): the knee at 0.35.
  EXPECT_NEAR(alpha_at(*g, 64 + 28, 64), 0.35 * 255, 6);
  EXPECT_LE(alpha_at(*g, 127, 64), 2);  // the rim
  EXPECT_EQ(alpha_at(*g, 0, 0), 0);     // the corners
  EXPECT_EQ(g->pixels()[0], 255);       // white everywhere
}

TEST(Pal, GiftLeavesTheTransformAtIdentityAndStarOutlineFollowsItsAlpha) {
  eng::Canvas c;
  c.set_transform({100, 50}, 1.0f, {2, 2});
  Pal::draw_gift(c, {10, 10}, 1.0f, Pal::GIFT_COLORS[0], 0.3f);
  EXPECT_TRUE(c.transform().is_identity());

  eng::Canvas plain, outlined;
  Pal::draw_star(plain, {0, 0}, 20, eng::colors::WHITE, eng::Color(0, 0, 0, 0));
  Pal::draw_star(outlined, {0, 0}, 20, eng::colors::WHITE);
  EXPECT_GT(outlined.vertices().size(), plain.vertices().size());
  // The outline is the star enlarged by 3 along every ray: its tip reaches 23 above the centre.
  EXPECT_NEAR(outlined.bounds().y, -23, 1.5);
  EXPECT_NEAR(plain.bounds().y, -20, 1.5);
}

TEST(Pal, ThemesAndGiftColours) {
  EXPECT_EQ(Pal::get_theme(Theme::Night).glow, 1.0f);
  EXPECT_EQ(Pal::get_theme(Theme::Day).glow, 0.0f);
  EXPECT_LT(Pal::get_theme(Theme::Day).snowflakes, Pal::get_theme(Theme::Dusk).snowflakes)
      << "fewer flakes fall by day";
  // A gift's colour follows its id round the palette: neighbours never match, a whole turn of
  // the palette later the colour comes back, and the guest's ids (far above) are coloured too.
  const int turn = int(Pal::GIFT_COLORS.size());
  for (int id : {1, 2, 3, 4, 5, 100001, 100002}) {
    const eng::Color& c = Pal::gift_color(id);
    EXPECT_NE(c, Pal::gift_color(id + 1)) << id;
    EXPECT_EQ(c, Pal::gift_color(id + turn)) << id;
    EXPECT_NE(std::find(Pal::GIFT_COLORS.begin(), Pal::GIFT_COLORS.end(), c),
              Pal::GIFT_COLORS.end())
        << id;
  }
  EXPECT_NE(Pal::add_material().blend, eng::Blend::Normal);
}

}  // namespace
}  // namespace tavro
