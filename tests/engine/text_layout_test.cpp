// Measuring and laying out text: advances, kerning, outline, weight, accents and pass order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text_canvas.h"

using namespace eng;
using text_test::fill_ink;
using text_test::font_path;

namespace {

// Checks layout by numbers instead of pictures: short strings are shaped in one or both of two
// fonts, and the resulting widths, ink boxes and quads are compared. SetUp loads the fonts again
// for each test and the atlas belongs to the fixture, so no glyph carries over between tests.
// Measuring needs just a font and a style, while laying out also takes the atlas, whose page the u
// and v of the quads refer to. Expected values come from comparing two layouts that differ in one
// setting, which keeps exact font measurements out of the tests.
class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontLoad t = Font::load(font_path("LilitaOne.ttf"));
    FontLoad b = Font::load(font_path("Nunito.ttf"));
    // A fatal failure in SetUp keeps the test body from running, so the tests may dereference both
    // fonts unchecked.
    ASSERT_TRUE(t) << t.error;
    ASSERT_TRUE(b) << b.error;
    title = std::move(t.font);
    body = std::move(b.font);
  }
  std::unique_ptr<Font> title;
  std::unique_ptr<Font> body;
  GlyphAtlas atlas{1024, 1024};
};

// Starts from a default style on each call, so two results differ only by font, text, size and
// weight.
float width(Font& f, const char* text, float size = 32, float weight = 0) {
  TextStyle s;
  s.size = size;
  s.weight = weight;
  return measure_text(f, text, s).width;
}

}  // namespace

TEST_F(TextLayoutTest, MeasuresGrowWithTextAndSize) {
  for (Font* f : {title.get(), body.get()}) {
    EXPECT_GT(width(*f, "coração"), width(*f, "cora"));
    // Width scales in proportion to size: 64 must give twice the width of 32, within one unit.
    EXPECT_NEAR(width(*f, "pão", 64), 2 * width(*f, "pão", 32), 1.0);
    EXPECT_EQ(width(*f, ""), 0);
    TextStyle s;
    TextMetrics one = measure_text(*f, "Ação", s);
    TextMetrics two = measure_text(*f, "Ação\nvocê e eu", s);
    EXPECT_GT(one.ascent, 0);
    EXPECT_GT(one.descent, 0);
    // A font may add a gap between lines, so line_height can exceed the sum; the 0.01 absorbs
    // float error.
    EXPECT_GE(one.line_height, one.ascent + one.descent - 0.01f);
    EXPECT_FLOAT_EQ(one.height, one.ascent + one.descent);
    EXPECT_EQ(two.lines, 2);
    // The first line counts ascent plus descent, and each further line adds one whole line_height.
    EXPECT_FLOAT_EQ(two.height, one.height + one.line_height);
    EXPECT_GT(two.width, one.width) << "the wider second line sets the width";
  }
}

TEST_F(TextLayoutTest, KerningPairsTightenTheAdvance) {
  // Shaping must apply the fonts' kerning: "AV" is narrower than "A" and "V" set apart.
  for (Font* f : {title.get(), body.get()}) {
    for (const char* pair : {"AV", "To"}) {
      // Taking one byte for each letter works because these pairs are plain ASCII; an accented
      // letter would be cut in half.
      std::string a(pair, 1), b(pair + 1, 1);
      // The pair must be narrower by more than one unit, so that mere rounding cannot pass for
      // kerning.
      EXPECT_LT(width(*f, pair, 64), width(*f, a.c_str(), 64) + width(*f, b.c_str(), 64) - 1.0f)
          << f->name() << " " << pair;
    }
  }
}

TEST_F(TextLayoutTest, OutlineWidensTheInkBounds) {
  TextStyle plain;
  plain.size = 40;
  TextStyle outlined = plain;
  outlined.outline = 6;
  TextLayout a = layout_text(*title, atlas, "Ação!", plain);
  TextLayout b = layout_text(*title, atlas, "Ação!", outlined);
  ASSERT_FALSE(a.ink.empty());
  // The outline reaches its full value outwards on each side: with 6 the left edge moves 6 left
  // and the right edge 6 right, about 12 more across. The 1.5 allows for edges that fall on whole
  // pixels.
  EXPECT_NEAR(a.ink.x0 - b.ink.x0, 6, 1.5);
  EXPECT_NEAR(b.ink.x1 - a.ink.x1, 6, 1.5);
  EXPECT_NEAR(a.ink.y0 - b.ink.y0, 6, 1.5);
  EXPECT_EQ(b.quads.size(), 2 * a.quads.size()) << "one outline quad under every fill quad";
  EXPECT_FLOAT_EQ(a.metrics.width, b.metrics.width) << "the outline does not move the pen";
}

TEST_F(TextLayoutTest, Weight800HasMoreInkThan400) {
  TextStyle s;
  s.size = 32;
  s.weight = 400;
  TextLayout regular = layout_text(*body, atlas, "Ação, coração", s);
  s.weight = 800;
  TextLayout heavy = layout_text(*body, atlas, "Ação, coração", s);
  const double ink400 = fill_ink(regular, atlas, s.color);
  const double ink800 = fill_ink(heavy, atlas, s.color);
  // The margin of 1.3 asks for visibly thicker strokes; a font that ignored the weight would give
  // equal ink and fail.
  EXPECT_GT(ink800, ink400 * 1.3) << ink400 << " vs " << ink800;
  EXPECT_GT(heavy.metrics.width, regular.metrics.width);
}

TEST_F(TextLayoutTest, AccentsSitAboveTheirLetters) {
  // The tilde and the circumflex add ink above the plain letter; a lost accent would not.
  TextStyle s;
  s.size = 48;
  for (Font* f : {title.get(), body.get()}) {
    // Naming the type of the first pair is enough for the list; its literals decay to const char*,
    // so strings of different byte lengths fit the same type.
    for (auto [plain, accented] : {std::pair{"a", "ã"}, {"e", "ê"}, {"A", "Á"}, {"c", "ç"}}) {
      TextLayout p = layout_text(*f, atlas, plain, s);
      TextLayout q = layout_text(*f, atlas, accented, s);
      // Wrapped in a string because == on two const char* would compare addresses, not letters.
      if (std::string(plain) == "c") {
        EXPECT_GT(q.ink.y1, p.ink.y1 + 3) << f->name() << ": the cedilla hangs below";
      } else {
        // Here y grows downwards, so ink that reaches higher has a smaller y0.
        EXPECT_LT(q.ink.y0, p.ink.y0 - 3) << f->name() << " " << accented;
      }
    }
  }
}

TEST_F(TextLayoutTest, PassesComeShadowThenOutlineThenFill) {
  TextStyle s;
  // Each pass gets a pure primary colour, so one channel is enough to tell which pass a quad
  // belongs to.
  s.color = {1, 0, 0, 1};
  s.outline = 3;
  s.outline_color = {0, 1, 0, 1};
  s.shadow_color = {0, 0, 1, 0.5f};
  s.shadow_dx = 2;
  s.shadow_dy = 3;
  s.shadow_softness = 2;
  TextLayout l = layout_text(*body, atlas, "pão", s);
  // Three glyphs in three passes make 9 quads, grouped by pass: 0 to 2 shadow, 3 to 5 outline, 6
  // to 8 fill.
  ASSERT_EQ(l.quads.size(), 9u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(l.quads[i].color.b, 1) << i;
    EXPECT_EQ(l.quads[3 + i].color.g, 1) << i;
    EXPECT_EQ(l.quads[6 + i].color.r, 1) << i;
  }
  // The soft shadow is wider than the outline it blurs, and sits at its offset.
  EXPECT_GT(l.quads[0].x1 - l.quads[0].x0, l.quads[3].x1 - l.quads[3].x0);
  // Centres are compared because the blur widens the quad on both sides; what remains between them
  // is shadow_dx, 2.
  float shadow_cx = (l.quads[0].x0 + l.quads[0].x1) / 2,
        outline_cx = (l.quads[3].x0 + l.quads[3].x1) / 2;
  EXPECT_NEAR(shadow_cx - outline_cx, 2, 0.6);
  for (const TextQuad& q : l.quads) {
    EXPECT_GE(q.u0, 0);
    EXPECT_LE(q.u1, 1);
    EXPECT_LT(q.u0, q.u1);
    EXPECT_LT(q.v0, q.v1);
  }
}

TEST_F(TextLayoutTest, OriginAndRasterScale) {
  TextStyle top;
  top.size = 30;
  TextStyle base = top;
  base.origin = TextOrigin::BASELINE;
  TextLayout a = layout_text(*body, atlas, "Tavro", top);
  TextLayout b = layout_text(*body, atlas, "Tavro", base);
  // With the default origin y = 0 is the top of the line and the baseline lies one ascent below
  // it, so switching to the baseline lifts the ink by that ascent.
  EXPECT_NEAR(a.ink.y0 - b.ink.y0, a.metrics.ascent, 1.0);
  EXPECT_LT(b.ink.y0, 0) << "with a baseline origin the capitals rise above y = 0";

  // Rasterised at twice the pixels, the text keeps its size in caller units but gets sharper.
  TextStyle hi = top;
  hi.raster_scale = 2;
  TextLayout c = layout_text(*body, atlas, "Tavro", hi);
  EXPECT_NEAR(c.metrics.width, a.metrics.width, 0.5);
  EXPECT_NEAR(c.ink.x1 - c.ink.x0, a.ink.x1 - a.ink.x0, 1.5);
  const TextQuad& qa = a.quads[0];
  const TextQuad& qc = c.quads[0];
  // A u span times the page width is the glyph's width in atlas pixels, which must double at
  // raster_scale 2, give or take 3 pixels.
  EXPECT_NEAR((qc.u1 - qc.u0) * float(atlas.width()), 2 * (qa.u1 - qa.u0) * float(atlas.width()),
              3);
}

TEST_F(TextLayoutTest, LinesAlignWithinTheWidest) {
  TextStyle s;
  s.size = 30;
  const char* text = "presentes\npão";
  TextMetrics m = measure_text(*body, text, s);
  ASSERT_EQ(m.line_widths.size(), 2u);
  const float gap = m.line_widths[0] - m.line_widths[1];
  // The gap must be large enough for left, centre and right to differ clearly: above 20, even the
  // half shift is over 10 against a tolerance of 1.
  ASSERT_GT(gap, 20);
  // The x of the second line's first fill quad moves by the gap (right) or half of it (centre).
  auto second_line_x = [&](TextAlign a) {
    // Changes the shared style, but each call sets the alignment afresh, so the order of calls
    // does not matter.
    s.align = a;
    TextLayout l = layout_text(*body, atlas, text, s);
    // Index 9 is the "p" of "pão" only while the style has no shadow or outline pass and the line
    // break adds no quad.
    return l.quads[9].x0;  // "presentes" has nine glyphs
  };
  const float left = second_line_x(TextAlign::LEFT);
  EXPECT_NEAR(second_line_x(TextAlign::RIGHT) - left, gap, 1.0);
  EXPECT_NEAR(second_line_x(TextAlign::CENTER) - left, gap / 2, 1.0);
}

TEST_F(TextLayoutTest, NonsenseSizesDrawNothingAndDoNotCrash) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  for (float size : {0.0f, -5.0f, nan, inf}) {
    TextStyle s;
    s.size = size;
    TextLayout l = layout_text(*body, atlas, "Ação", s);
    EXPECT_TRUE(l.quads.empty()) << size;
    EXPECT_EQ(l.metrics.width, 0) << size;
  }
  TextStyle odd;
  odd.weight = nan;
  odd.outline = -3;
  odd.shadow_softness = nan;
  odd.raster_scale = 0;
  // An opaque shadow colour brings in the shadow pass, so the NaN softness is really put to use.
  odd.shadow_color.a = 1;
  TextLayout l = layout_text(*body, atlas, "Ação", odd);
  // Four glyphs in two passes make 8; a negative outline counts as none.
  EXPECT_EQ(l.quads.size(), 8u) << "shadow and fill, no outline";
  // This also catches a NaN weight leaking into the advances, since a comparison with NaN is
  // false.
  EXPECT_GT(l.metrics.width, 0);
}
