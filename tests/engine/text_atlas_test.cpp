// The glyph atlas: one picture per glyph key, the white block, upload bookkeeping and a full page.

#include <gtest/gtest.h>

#include <set>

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

bool white_block_is_opaque_white(const GlyphAtlas& atlas) {
  const auto& px = atlas.pixels();
  for (int y = 0; y < GlyphAtlas::WHITE_SIZE; ++y) {
    for (int x = 0; x < GlyphAtlas::WHITE_SIZE; ++x) {
      const uint8_t* p = &px[(size_t(y) * size_t(atlas.width()) + size_t(x)) * 4];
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
  // Glyphs never overlap the white block.
  EXPECT_GE(q.v0 * 256, GlyphAtlas::WHITE_SIZE);
}

TEST_F(GlyphAtlasTest, FullPageIsClearedAndRebuilt) {
  GlyphAtlas atlas(128, 128);
  TextStyle s;
  s.size = 36;
  TextLayout early = layout_text(*font, atlas, "ab", s);
  EXPECT_FALSE(early.stale(atlas));
  const char* words[] = {"Ação", "coração", "você", "pão", "QUEIMOU", "TCHIBUM", "presentes"};
  TextLayout last;
  for (const char* w : words) last = layout_text(*font, atlas, w, s);
  EXPECT_GT(atlas.epoch(), 0u) << "the page filled up and started again";
  EXPECT_TRUE(early.stale(atlas)) << "an old layout learns that its UVs are gone";
  EXPECT_FALSE(last.stale(atlas));
  EXPECT_EQ(last.quads.size(), 9u) << "the text laid out across the wipe is whole";
  EXPECT_TRUE(white_block_is_opaque_white(atlas));
  // The newest layout's glyphs are all in the page.
  for (const TextQuad& q : last.quads) {
    EXPECT_GT(q.u1, q.u0);
    EXPECT_LE(q.u1, 1.0f);
    EXPECT_LE(q.v1, 1.0f);
  }
}

TEST_F(GlyphAtlasTest, GlyphLargerThanThePageIsSkipped) {
  GlyphAtlas atlas(64, 64);
  TextStyle s;
  s.size = 200;
  TextLayout l = layout_text(*font, atlas, "W", s);
  EXPECT_TRUE(l.quads.empty());
  EXPECT_GT(l.metrics.width, 100) << "it is still measured";
  s.size = 20;
  EXPECT_EQ(layout_text(*font, atlas, "W", s).quads.size(), 1u) << "the page still works";
}

TEST_F(GlyphAtlasTest, TextLargerThanThePageKeepsOnlyGlyphsStillInIt) {
  // Each of these glyphs fills most of the page, so the page is wiped for every one of them: the
  // layout must not keep quads that point at wiped glyphs.
  GlyphAtlas atlas(64, 64);
  TextStyle s;
  s.size = 60;
  TextLayout l = layout_text(*font, atlas, "ABCD", s);
  EXPECT_GE(atlas.epoch(), 3u);
  EXPECT_FALSE(l.stale(atlas));
  EXPECT_LE(l.quads.size(), 1u);
  for (const TextQuad& q : l.quads) {
    EXPECT_LE(q.u1, 1.0f);
    EXPECT_LE(q.v1, 1.0f);
  }
}
