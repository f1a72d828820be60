// The glyph atlas: one picture per glyph key, the white block, upload bookkeeping, full pages, and
// which page is wiped when a frame needs room.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>
#include <tuple>

#include "text_canvas.h"

using namespace eng;
using text_test::font_path;

namespace {

class GlyphAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontLoad b = Font::load(font_path("Nunito.ttf"));
    ASSERT_TRUE(b) << b.error;
    font = std::move(b.font);
  }
  std::unique_ptr<Font> font;
};

bool white_block_is_opaque_white(const GlyphAtlas& atlas, int page = 0) {
  const auto& px = atlas.pixels(page);
  for (int y = 0; y < GlyphAtlas::WHITE_SIZE; ++y) {
    for (int x = 0; x < GlyphAtlas::WHITE_SIZE; ++x) {
      const uint8_t* p = &px[(size_t(y) * size_t(atlas.page_width(page)) + size_t(x)) * 4];
      if (p[0] != 255 || p[1] != 255 || p[2] != 255 || p[3] != 255) return false;
    }
  }
  return true;
}

}  // namespace

TEST_F(GlyphAtlasTest, EachGlyphIsPackedOnce) {
  GlyphAtlas atlas(512, 512);
  TextStyle s;
  TextLayout first = layout_text(*font, atlas, "ananas banana", s);
  EXPECT_EQ(atlas.packed_total(), 5u) << "a, n, s, b and the space (cached, with no picture)";
  EXPECT_EQ(atlas.glyph_count(), 5u);
  const uint64_t gen = atlas.generation();
  TextLayout again = layout_text(*font, atlas, "banana ananas", s);
  EXPECT_EQ(atlas.packed_total(), 5u);
  EXPECT_EQ(atlas.generation(), gen) << "nothing new to upload";
  // Every "a" of both layouts samples the same place in the page.
  std::set<std::pair<float, float>> uvs;
  for (const TextQuad& q : first.quads) uvs.insert({q.u0, q.v0});
  for (const TextQuad& q : again.quads) uvs.insert({q.u0, q.v0});
  EXPECT_EQ(uvs.size(), 4u);
}

TEST_F(GlyphAtlasTest, SizeWeightAndVariantAreSeparatePictures) {
  GlyphAtlas atlas(512, 512);
  TextStyle s;
  layout_text(*font, atlas, "a", s);
  s.weight = 800;
  layout_text(*font, atlas, "a", s);
  s.size = 33;
  layout_text(*font, atlas, "a", s);
  s.outline = 2;
  layout_text(*font, atlas, "a", s);  // adds the outline, reuses the fill
  s.outline = 3;
  layout_text(*font, atlas, "a", s);
  s.shadow_color.a = 1;
  layout_text(*font, atlas, "a", s);  // a hard shadow reuses the outline's picture
  EXPECT_EQ(atlas.packed_total(), 5u);
  s.shadow_softness = 2;
  layout_text(*font, atlas, "a", s);
  EXPECT_EQ(atlas.packed_total(), 6u);
}

TEST_F(GlyphAtlasTest, WhiteBlockAndDirtyRectangle) {
  GlyphAtlas atlas(256, 256);
  EXPECT_TRUE(white_block_is_opaque_white(atlas));
  EXPECT_NEAR(atlas.white_u() * 256, GlyphAtlas::WHITE_SIZE / 2.0, 1e-4);
  EXPECT_EQ(atlas.dirty().width, 256) << "a fresh page must be uploaded whole";
  atlas.mark_uploaded();
  EXPECT_TRUE(atlas.dirty().empty());

  TextStyle s;
  s.size = 40;
  TextLayout l = layout_text(*font, atlas, "Q", s);
  ASSERT_EQ(l.quads.size(), 1u);
  const AtlasRect d = atlas.dirty();
  const TextQuad& q = l.quads[0];
  EXPECT_LE(d.x, q.u0 * 256);
  EXPECT_LE(d.y, q.v0 * 256);
  EXPECT_GE(d.x + d.width, q.u1 * 256);
  EXPECT_GE(d.y + d.height, q.v1 * 256);
  EXPECT_LT(d.width * d.height, 256 * 256 / 4) << "only the new glyph is dirty";
  // Glyphs never overlap the white block: they lie below it or beside it.
  EXPECT_TRUE(q.u0 * 256 >= GlyphAtlas::WHITE_SIZE || q.v0 * 256 >= GlyphAtlas::WHITE_SIZE);
}

TEST_F(GlyphAtlasTest, AFullPageOpensAnotherAndWhatWasLaidOutStays) {
  GlyphAtlas atlas(128, 128);
  TextStyle s;
  s.size = 48;
  TextLayout early = layout_text(*font, atlas, "ab", s);
  EXPECT_FALSE(early.stale(atlas));
  const char* words[] = {"Ação", "coração", "você", "pão", "QUEIMOU", "TCHIBUM", "presentes"};
  std::vector<TextLayout> all;
  for (const char* w : words) all.push_back(layout_text(*font, atlas, w, s));
  EXPECT_GT(atlas.page_count(), 1) << "the page filled up and another one opened";
  EXPECT_EQ(atlas.wipes(), 0u) << "no page is wiped while there are pages to open";
  EXPECT_FALSE(early.stale(atlas)) << "nothing laid out before is lost";
  EXPECT_EQ(all.back().quads.size(), 9u) << "the text laid out across pages is whole";
  for (const TextLayout& l : all) EXPECT_FALSE(l.stale(atlas));
  for (int p = 0; p < atlas.page_count(); ++p) {
    EXPECT_TRUE(white_block_is_opaque_white(atlas, p)) << "page " << p;
  }
  // Every quad lies inside its own page.
  for (const TextLayout& l : all)
    for (const TextQuad& q : l.quads) {
      EXPECT_GE(q.u0, 0.0f);
      EXPECT_GT(q.u1, q.u0);
      EXPECT_LE(q.u1, 1.0f);
      EXPECT_LE(q.v1, 1.0f);
      EXPECT_LT(q.page, atlas.page_count());
    }
}

TEST_F(GlyphAtlasTest, TextLargerThanAPageIsWholeOnSeveralPages) {
  // Each of these glyphs fills most of a page: the text takes four.
  GlyphAtlas atlas(64, 64);
  TextStyle s;
  s.size = 60;
  TextLayout l = layout_text(*font, atlas, "ABCD", s);
  EXPECT_FALSE(l.stale(atlas));
  ASSERT_EQ(l.quads.size(), 4u);
  std::set<int> pages;
  for (const TextQuad& q : l.quads) pages.insert(q.page);
  EXPECT_EQ(pages.size(), 4u);
  EXPECT_EQ(l.pages.size(), 4u) << "the layout names each page it samples once";
}

TEST_F(GlyphAtlasTest, AGlyphLargerThanAPageGetsAPageOfItsOwn) {
  GlyphAtlas atlas(64, 64);
  TextStyle s;
  s.size = 200;
  TextLayout l = layout_text(*font, atlas, "W", s);
  ASSERT_EQ(l.quads.size(), 1u);
  const int page = l.quads[0].page;
  EXPECT_GT(atlas.page_width(page), 64);
  EXPECT_GT(l.metrics.width, 100) << "it is measured as ever";
  EXPECT_TRUE(white_block_is_opaque_white(atlas, page));
  s.size = 20;
  EXPECT_EQ(layout_text(*font, atlas, "W", s).quads.size(), 1u) << "the atlas still works";
}

// Pages of 64 pixels hold one of these glyphs each; one page is kept for glyphs no frame uses.
class GlyphFramesTest : public GlyphAtlasTest {
 protected:
  GlyphFramesTest() : atlas(64, 64, 1, 3) { s.size = 60; }
  TextLayout lay(const char* text) { return layout_text(*font, atlas, text, s); }
  GlyphAtlas atlas;
  TextStyle s;
};

TEST_F(GlyphFramesTest, APageNoDrawingUsedForAWholeFrameIsWipedForNewGlyphs) {
  TextLayout a = lay("A");
  atlas.begin_frame();
  atlas.begin_frame();
  TextLayout b = lay("B");
  EXPECT_EQ(atlas.page_count(), 1) << "the page of a glyph no longer drawn was reused";
  EXPECT_TRUE(a.stale(atlas)) << "the layout on the wiped page learns it";
  EXPECT_FALSE(b.stale(atlas));
  EXPECT_EQ(atlas.wipes(), 1u);
  EXPECT_EQ(atlas.forced_wipes(), 0u);
}

TEST_F(GlyphFramesTest, APageTheFrameDrawsFromIsNeverWipedWhileMorePagesCanOpen) {
  TextLayout a = lay("A");
  atlas.begin_frame();
  atlas.begin_frame();
  atlas.mark_used(a.quads[0].page);  // a drawing recorded earlier shows it again
  TextLayout b = lay("B");
  TextLayout c = lay("C");
  EXPECT_EQ(atlas.page_count(), 3);
  EXPECT_FALSE(a.stale(atlas) || b.stale(atlas) || c.stale(atlas));
  EXPECT_EQ(atlas.wipes(), 0u);
  // Every page in use and no more to open: one is wiped all the same, and the atlas says so.
  TextLayout d = lay("D");
  EXPECT_FALSE(d.stale(atlas));
  EXPECT_EQ(d.quads.size(), 1u);
  EXPECT_EQ(atlas.forced_wipes(), 1u);
  EXPECT_TRUE(a.stale(atlas)) << "the page unused the longest went";
}

TEST_F(GlyphFramesTest, APageTheLastFrameDrewFromIsKeptForTheNext) {
  // What one frame drew, the next most likely draws again: its page is not wiped for new glyphs.
  TextLayout a = lay("A");
  atlas.begin_frame();
  TextLayout b = lay("B");
  EXPECT_FALSE(a.stale(atlas));
  EXPECT_EQ(atlas.page_count(), 2);
  EXPECT_EQ(atlas.wipes(), 0u);
}

TEST_F(GlyphFramesTest, ClearKeepsOnePageAndRenewsIt) {
  TextLayout a = lay("A");
  lay("B");
  ASSERT_EQ(atlas.page_count(), 2);
  atlas.clear();
  EXPECT_EQ(atlas.page_count(), 1);
  EXPECT_EQ(atlas.glyph_count(), 0u);
  EXPECT_TRUE(a.stale(atlas));
  EXPECT_TRUE(white_block_is_opaque_white(atlas, 0));
  EXPECT_FALSE(lay("A").stale(atlas));
}

TEST_F(GlyphAtlasTest, PackedGlyphsNeverOverlapEachOtherOrTheWhiteBlock) {
  // Many sizes mixed, as a screen has them: the skyline packs them without any two touching.
  GlyphAtlas atlas(256, 256);
  TextStyle s;
  std::set<std::tuple<int, int, int, int, int>> rects;  // page, x0, y0, x1, y1
  for (float size : {11.0f, 36.0f, 18.5f, 60.0f, 24.0f, 13.0f, 44.0f}) {
    s.size = size;
    s.outline = size > 30 ? 3.0f : 0.0f;
    const TextLayout l = layout_text(*font, atlas, "Zuzida Tavro: Ação, pão!", s);
    for (const TextQuad& q : l.quads) {
      const float w = float(atlas.page_width(q.page)), h = float(atlas.page_height(q.page));
      rects.insert({q.page, int(std::lround(q.u0 * w)), int(std::lround(q.v0 * h)),
                    int(std::lround(q.u1 * w)), int(std::lround(q.v1 * h))});
    }
  }
  EXPECT_GT(atlas.page_count(), 1);
  for (auto a = rects.begin(); a != rects.end(); ++a) {
    const auto [pa, ax0, ay0, ax1, ay1] = *a;
    EXPECT_TRUE(ax0 >= GlyphAtlas::WHITE_SIZE || ay0 >= GlyphAtlas::WHITE_SIZE);
    for (auto b = std::next(a); b != rects.end(); ++b) {
      const auto [pb, bx0, by0, bx1, by1] = *b;
      const bool apart = pa != pb || ax1 <= bx0 || bx1 <= ax0 || ay1 <= by0 || by1 <= ay0;
      EXPECT_TRUE(apart) << "page " << pa << ": " << ax0 << "," << ay0 << " and " << bx0 << ","
                         << by0;
    }
  }
}
