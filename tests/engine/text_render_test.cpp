// Renders sample lines in both game fonts through the atlas and the CPU compositor and saves them
// as text_sample.png beside the test binaries, to be looked at.

#include <gtest/gtest.h>

#include "text_canvas.h"

using namespace eng;
using text_test::Canvas;
using text_test::font_path;

// Draws sample lines in several styles on one canvas, then saves that canvas and the atlas page as
// two pictures. Only loading the fonts and writing the files is checked; how the text looks is
// left to the eye. Every layout shares one atlas, so the page picture has to come after the last
// line is drawn.
TEST(TextRender, SampleLinesLookRight) {
  FontLoad title = Font::load(font_path("LilitaOne.ttf"));
  FontLoad body = Font::load(font_path("Nunito.ttf"));
  ASSERT_TRUE(title) << title.error;
  ASSERT_TRUE(body) << body.error;
  GlyphAtlas atlas(1024, 1024);
  Canvas canvas(900, 470, {0.23f, 0.45f, 0.75f, 1});

  TextStyle big;
  big.size = 64;
  big.color = {1.0f, 0.85f, 0.29f, 1};
  big.outline = 8;
  big.outline_color = {0.11f, 0.08f, 0.19f, 1};
  big.shadow_color = {0, 0, 0.1f, 0.5f};
  big.shadow_dx = 4;
  big.shadow_dy = 6;
  big.shadow_softness = 6;
  // The last two arguments place the text on the canvas; the y values down the test are spaced so
  // that the samples do not overlap.
  canvas.draw(layout_text(*title.font, atlas, "Ação, coração, você, pão", big), atlas, 30, 20);

  TextStyle heavy;
  heavy.size = 40;
  heavy.weight = 800;
  heavy.outline = 5;
  heavy.outline_color = {0.11f, 0.08f, 0.19f, 1};
  canvas.draw(layout_text(*body.font, atlas, "NA CARTOLA!  +250  AÉREA!", heavy), atlas, 30, 130);

  TextStyle plain;
  plain.size = 28;
  plain.weight = 400;
  canvas.draw(
      layout_text(*body.font, atlas, "Nunito 400: Ação, coração, você, pão — AV To Wa", plain),
      atlas, 30, 210);
  // Only the weight changes between these two lines, so they can be compared directly.
  plain.weight = 800;
  canvas.draw(
      layout_text(*body.font, atlas, "Nunito 800: Ação, coração, você, pão — AV To Wa", plain),
      atlas, 30, 250);

  TextStyle small;
  small.size = 16;
  small.weight = 800;
  small.color = {0.9f, 0.95f, 1, 1};
  small.shadow_color = {0, 0, 0, 0.6f};
  small.shadow_dx = 1;
  small.shadow_dy = 2;
  small.shadow_softness = 2;
  canvas.draw(
      layout_text(*body.font, atlas,
                  "Pequeno: ÁÉÍÓÚ ÂÊÔ ÃÕ Ç àáâãçéêíóôõú\nSegunda linha: Redi-riv, 1.250 pontos",
                  small),
      atlas, 30, 300);

  TextStyle glow;
  glow.size = 50;
  glow.color = {1, 1, 1, 1};
  // A bright, soft shadow with no offset set acts as a glow around the letters.
  glow.shadow_color = {1.0f, 0.35f, 0.24f, 0.9f};
  glow.shadow_softness = 10;
  canvas.draw(layout_text(*title.font, atlas, "QUEIMOU!  TCHIBUM!  QUÉÉÉ!", glow), atlas, 30, 370);

  const std::string out = std::string(TAVRO_BIN_DIR) + "/text_sample.png";
  EXPECT_TRUE(canvas.save_png(out)) << SDL_GetError();

  // The atlas page too, for a look at the packing.
  Canvas page(atlas.width(), atlas.height(), {0, 0, 0, 1});
  TextLayout whole;
  // One quad made by hand, as large as the page and with u and v from 0 to 1, lets the text
  // drawing code show the whole atlas.
  whole.quads.push_back({0, 0, float(atlas.width()), float(atlas.height()), 0, 0, 1, 1, {}});
  page.draw(whole, atlas, 0, 0);
  EXPECT_TRUE(page.save_png(std::string(TAVRO_BIN_DIR) + "/text_atlas.png"));
}
