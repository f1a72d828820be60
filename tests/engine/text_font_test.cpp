// Opening fonts, their failures, and the characters Brazilian Portuguese needs.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "text_canvas.h"

using namespace eng;
using text_test::font_path;

TEST(Font, UnusableFilesGiveOneClearError) {
  const std::string empty = std::string(TAVRO_BIN_DIR) + "/empty_font.ttf";
  std::ofstream(empty, std::ios::binary).close();
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {font_path("NoSuchFont.ttf"), "cannot open"},
      {empty, "not a font"},
      {font_path("OFL-Nunito.txt"), "not a font"},  // a text file with a font's name nearby
      {std::string(TAVRO_SOURCE_DIR) + "/assets/fonts", "cannot open"},  // a folder
  };
  for (const Case& c : cases) {
    FontLoad f = Font::load(c.path);
    EXPECT_FALSE(f) << c.path;
    EXPECT_EQ(f.font, nullptr);
    EXPECT_NE(f.error.find(c.why), std::string::npos) << f.error;
    EXPECT_NE(f.error.find(c.path), std::string::npos) << "the message names the file: " << f.error;
  }
  FontLoad junk = Font::from_memory({0x00, 0x01, 0x00, 0x00, 0x42, 0x42}, "junk");
  EXPECT_FALSE(junk);
  EXPECT_NE(junk.error.find("junk"), std::string::npos);
}

TEST(Font, BothGameFontsOpenWithTheirAxes) {
  FontLoad title = Font::load(font_path("LilitaOne.ttf"));
  FontLoad body = Font::load(font_path("Nunito.ttf"));
  ASSERT_TRUE(title) << title.error;
  ASSERT_TRUE(body) << body.error;
  EXPECT_NE(title.font->id(), body.font->id());
  EXPECT_FALSE(title.font->has_weight_axis());
  EXPECT_TRUE(body.font->has_weight_axis());
  EXPECT_EQ(body.font->quantised_weight(800), 800);
  EXPECT_EQ(body.font->quantised_weight(5000), 1000) << "clamped to the axis";
  EXPECT_EQ(title.font->quantised_weight(800), 0) << "a static font has one weight";
}

TEST(Font, PortugueseCharactersAreInBothFonts) {
  const std::u32string letters = U"ÁÉÍÓÚÂÊÔÃÕÀÇáéíóúâêôãõàçü";
  const char* text = "Ação, coração, você, pão. ÁÉÍÓÚ ÂÊÔ ÃÕ À Ç àáâãçéêíóôõú";
  for (const char* file : {"LilitaOne.ttf", "Nunito.ttf"}) {
    FontLoad f = Font::load(font_path(file));
    ASSERT_TRUE(f) << f.error;
    for (char32_t c : letters) {
      EXPECT_NE(f.font->glyph_index(c), 0u) << file << " lacks U+" << std::hex << uint32_t(c);
    }
    for (float weight : {0.0f, 800.0f}) {
      for (const ShapedGlyph& g : f.font->shape(text, 32, weight)) {
        EXPECT_NE(g.glyph, 0u) << file << ": .notdef at byte " << g.cluster;
      }
    }
    TextStyle style;
    EXPECT_EQ(measure_text(*f.font, text, style).missing, 0) << file;
    EXPECT_GT(measure_text(*f.font, "\xE2\x98\x83", style).missing, 0)
        << "a snowman glyph is absent";
  }
}

TEST(Font, InvalidUtf8IsShapedWithoutCrashing) {
  FontLoad f = Font::load(font_path("Nunito.ttf"));
  ASSERT_TRUE(f) << f.error;
  const std::string bad = std::string("p\xC3") + "o\xFF\xFE" + "\xE2\x82";
  GlyphAtlas atlas(256, 256);
  TextLayout l = layout_text(*f.font, atlas, bad, TextStyle{});
  EXPECT_GT(l.metrics.width, 0);
  EXPECT_FALSE(l.quads.empty());
}

// The outline drawn under a letter covers its counters too: the middle of "o", "d", "0" and "B"
// is inked in the outline pass, so no background shows through the holes of outlined text.
TEST(Font, AnOutlineFillsTheCountersOfItsLetters) {
  for (const char* file : {"LilitaOne.ttf", "Nunito.ttf"}) {
    FontLoad f = Font::load(font_path(file));
    ASSERT_TRUE(f) << f.error;
    for (char32_t ch : {U'o', U'd', U'0', U'B'}) {
      const uint32_t g = f.font->glyph_index(ch);
      ASSERT_NE(g, 0u);
      GlyphBitmap fill, outline;
      ASSERT_TRUE(f.font->render(g, 120, 0, GlyphVariant::FILL, 0, 0, fill));
      ASSERT_TRUE(f.font->render(g, 120, 0, GlyphVariant::OUTLINE, 6, 0, outline));
      // The pixels of each column that the fill leaves clear between ink above and below (the
      // counter), two pixels clear of the ink so rounding at the edges does not count.
      auto ink = [&](int x, int y) {
        return y >= 0 && y < fill.height && fill.coverage[std::size_t(y * fill.width + x)] > 8;
      };
      int holes = 0, covered = 0;
      for (int x = 0; x < fill.width; ++x) {
        int first = -1, last = -1;
        for (int y = 0; y < fill.height; ++y)
          if (ink(x, y)) {
            if (first < 0) first = y;
            last = y;
          }
        for (int y = first + 3; y < last - 2; ++y) {
          if (ink(x, y) || ink(x, y - 2) || ink(x, y + 2)) continue;
          if (x < 2 || x >= fill.width - 2 || ink(x - 2, y) || ink(x + 2, y)) continue;
          ++holes;
          // The same point in the outline's bitmap, which starts further up and left.
          const int ox = x + (fill.left - outline.left), oy = y + (outline.top - fill.top);
          if (outline.coverage[std::size_t(oy * outline.width + ox)] > 240) ++covered;
        }
      }
      EXPECT_GT(holes, 0) << file << " " << char(ch) << ": the letter has a counter";
      EXPECT_EQ(covered, holes) << file << " " << char(ch);
    }
  }
}
