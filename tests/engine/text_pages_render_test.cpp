// Text on many glyph pages, drawn by the renderer: each frame shows the glyphs its items laid out
// when one screen needs more pages than the atlas keeps, and when the pages of a hidden item are
// wiped for others and it comes back. Pages of 64 pixels hold one large glyph each; the same
// scene over an atlas of one roomy page is the picture expected, pixel for pixel, from the
// engine's own rasteriser and from SDL's geometry calls alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/text/font.h"
#include "engine/text_item.h"
#include "render_fixture.h"
#include "support/glyph_check.h"

namespace {

struct Pair {
  RenderFixture tight{320, 200};
  RenderFixture roomy{320, 200};
  std::unique_ptr<eng::Font> font;
  std::vector<eng::TextItem*> tight_items, roomy_items;

  // `sdl_draws`: SDL's own geometry calls draw the batches, through the GPU copies of the pages
  // the renderer keeps, as on a GPU; else the engine's rasteriser.
  explicit Pair(bool sdl_draws) {
    tight.renderer().set_own_raster(!sdl_draws);
    roomy.renderer().set_own_raster(!sdl_draws);
    eng::FontLoad f = eng::Font::load(std::string(TAVRO_SOURCE_DIR) + "/assets/fonts/Nunito.ttf");
    font = std::move(f.font);
    tight.scene.swap_text_atlas(std::make_unique<eng::TextAtlas>(64, 1));
  }
  void add(const char* text, eng::Vec2 at) {
    eng::TextStyle s;
    s.size = 56;
    s.outline = 2;
    for (auto [fx, items] : {std::pair{&tight, &tight_items}, std::pair{&roomy, &roomy_items}}) {
      auto* it = fx->scene.root().add<eng::TextItem>(font.get(), text, s);
      it->set_position(at);
      items->push_back(it);
    }
  }
  void show(std::size_t i, bool on) {
    tight_items[i]->set_visible(on);
    roomy_items[i]->set_visible(on);
  }
  // Draws a frame of both and counts the pixels that differ.
  int differing_pixels() {
    tight.render();
    roomy.render();
    int n = 0, ink = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const Rgba a = tight.at(x, y), b = roomy.at(x, y);
        n += a.r != b.r || a.g != b.g || a.b != b.b;
        ink += b.r > 128;
      }
    EXPECT_GT(ink, 300) << "the words are drawn";
    return n;
  }
  eng::GlyphAtlas& pages() { return tight.scene.text_atlas().atlas(); }
};

class TextPages : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(p.font); }
  Pair p{GetParam()};
};

}  // namespace

TEST_P(TextPages, AScreenThatNeedsManyPagesIsDrawnWhole) {
  p.add("AB", {10, 10});
  p.add("CD", {160, 10});
  p.add("EF", {10, 100});
  EXPECT_EQ(p.differing_pixels(), 0);
  EXPECT_GT(p.pages().page_count(), 6) << "a page for each glyph and outline, none kept spare";
  EXPECT_EQ(p.pages().forced_wipes(), 0u);
  EXPECT_TRUE(glyph_check::differences(p.tight.scene, p.tight.renderer(), {320, 200}).empty());
  EXPECT_EQ(p.differing_pixels(), 0) << "and again after the check's own frame";
}

TEST_P(TextPages, AHiddenItemsWipedPagesAreLaidOutAgainWhenItComesBack) {
  p.add("AB", {10, 10});
  p.add("CD", {160, 10});
  EXPECT_EQ(p.differing_pixels(), 0);
  p.show(0, false);
  EXPECT_EQ(p.differing_pixels(), 0);
  EXPECT_EQ(p.differing_pixels(), 0);  // a whole frame without "AB": its pages are free
  p.add("GH", {10, 100});
  EXPECT_EQ(p.differing_pixels(), 0);
  EXPECT_GT(p.pages().wipes(), 0u) << "the pages of the hidden text were wiped for the new one";
  p.show(0, true);
  EXPECT_EQ(p.differing_pixels(), 0);
  EXPECT_EQ(p.pages().forced_wipes(), 0u);
}

TEST_P(TextPages, ThePagesOfTextStillShownAreKeptThoughNothingLaysItOut) {
  // "AB" is laid out once and drawn from its recording frame after frame: its pages are in use
  // all the same, and the new text opens pages of its own rather than wiping them.
  p.add("AB", {10, 10});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.differing_pixels(), 0);
  p.add("CD", {160, 10});
  EXPECT_EQ(p.differing_pixels(), 0);
  EXPECT_EQ(p.pages().wipes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Drawers, TextPages, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "SdlDraws" : "TheEngineDraws";
                         });
