// Small scenes drawn by the software renderer and read back pixel by pixel.
#include <gtest/gtest.h>

#include <limits>
#include <span>

#include "engine/camera.h"
#include "engine/item.h"
#include "engine/layer.h"
#include "engine/sprite.h"
#include "engine/style_box.h"
#include "render_fixture.h"

using eng::Canvas;
using eng::Color;
using eng::Item;
using eng::Vec2;

namespace {
Item* square(Item& parent, Vec2 at, float size, Color c) {
  Item* it = parent.add();
  it->set_position(at);
  it->set_draw([size, c](Canvas& cv) { cv.rect({0, 0, size, size}, c); });
  return it;
}

bool near(Rgba p, int r, int g, int b, int tol = 3) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}
}  // namespace

TEST(SceneRender, ConcavePolygonFillsItsInsideNotItsNotch) {
  RenderFixture f;
  Item* it = f.scene.root().add();
  it->set_draw([](Canvas& c) {
    Vec2 pts[] = {{10, 10}, {110, 10}, {110, 100}, {60, 40}, {10, 100}};
    c.polygon(pts, Color{1, 0, 0, 1});
  });
  f.render();
  EXPECT_TRUE(near(f.at(14, 90), 255, 0, 0));   // left leg
  EXPECT_TRUE(near(f.at(106, 90), 255, 0, 0));  // right leg
  EXPECT_TRUE(near(f.at(60, 20), 255, 0, 0));   // the bar across the top
  EXPECT_TRUE(near(f.at(60, 80), 0, 0, 0));     // the notch stays clear
  EXPECT_TRUE(near(f.at(60, 45), 0, 0, 0));
}

TEST(SceneRender, ZOrderRelativeAbsoluteAndBehindParent) {
  RenderFixture f;
  Item& root = f.scene.root();
  // Later siblings cover earlier ones at equal z; a higher z wins whatever the order.
  Item* high = square(root, {10, 10}, 40, Color{1, 0, 0, 1});
  high->set_z(3);
  square(root, {30, 10}, 40, Color{0, 1, 0, 1});
  // A child at relative z -3 of the z 3 square sits at z 0, in the walk's order.
  Item* rel = square(*high, {0, 40}, 30, Color{0, 0, 1, 1});
  rel->set_z(-3);
  Item* over = square(root, {0, 60}, 20, Color{1, 1, 0, 1});  // z 0, later than rel
  (void)over;
  // Absolute z ignores the parent's.
  Item* abs = square(*high, {60, 60}, 20, Color{1, 0, 1, 1});
  abs->set_z(1, false);
  Item* mid = square(root, {80, 80}, 20, Color{0, 1, 1, 1});
  mid->set_z(2);
  // Behind the parent: drawn before it at the same z.
  Item* parent = square(root, {110, 10}, 30, Color{1, 1, 1, 1});
  Item* behind = square(*parent, {10, 10}, 30, Color{0.5f, 0, 0, 1});
  behind->set_behind_parent(true);
  f.render();
  EXPECT_TRUE(near(f.at(40, 30), 255, 0, 0));  // z 3 over the later green
  EXPECT_TRUE(near(f.at(60, 30), 0, 255, 0));
  EXPECT_TRUE(near(f.at(25, 55), 0, 0, 255));       // the child at z 0, not covered
  EXPECT_TRUE(near(f.at(15, 65), 255, 255, 0));     // the later yellow covers it
  EXPECT_TRUE(near(f.at(75, 75), 255, 0, 255));     // absolute z 1, not 3 + 1: below...
  EXPECT_TRUE(near(f.at(85, 85), 0, 255, 255));     // ...the z 2 square
  EXPECT_TRUE(near(f.at(130, 30), 255, 255, 255));  // parent over its behind child
  EXPECT_TRUE(near(f.at(145, 45), 128, 0, 0, 4));   // the child shows beyond the parent
}

TEST(SceneRender, YSortedLayerDrawsLowerItemsInFrontTiesInInsertionOrder) {
  RenderFixture f;
  Item* layer = f.scene.root().add();
  layer->set_y_sort(true);
  auto foot = [&](float x, float y, Color c) {
    Item* it = layer->add();
    it->set_position({x, y});
    it->set_draw([c](Canvas& cv) { cv.rect({-20, -40, 40, 40}, c); });  // stands on its origin
    return it;
  };
  foot(40, 90, Color{1, 0, 0, 1});   // added first, lowest on screen: in front
  foot(50, 70, Color{0, 1, 0, 1});   // higher up: behind
  foot(100, 80, Color{0, 0, 1, 1});  // equal y, added first...
  foot(110, 80, Color{1, 1, 0, 1});  // ...so this one covers it
  f.render();
  EXPECT_TRUE(near(f.at(45, 60), 255, 0, 0));
  EXPECT_TRUE(near(f.at(65, 40), 0, 255, 0));
  EXPECT_TRUE(near(f.at(100, 60), 255, 255, 0));
  EXPECT_TRUE(near(f.at(85, 60), 0, 0, 255));
  // Moving an item re-sorts it on the next frame.
  layer->children()[1]->set_position({50, 120});
  // Swap the tie's places in the sorted order by moving the later one away and back.
  layer->children()[3]->set_position({110, 10});
  f.render();
  layer->children()[3]->set_position({110, 80});
  f.render();
  EXPECT_TRUE(near(f.at(45, 85), 0, 255, 0));
  EXPECT_TRUE(near(f.at(100, 60), 255, 255, 0));  // equal y: still the order they were added
}

TEST(SceneRender, InheritedColourReachesChildrenOwnColourDoesNot) {
  RenderFixture f;
  Item* tinted = square(f.scene.root(), {10, 10}, 30, Color{1, 1, 1, 1});
  tinted->set_modulate(Color{1, 0.5f, 0, 1});
  square(*tinted, {0, 40}, 30, Color{1, 1, 1, 1});
  Item* own = square(f.scene.root(), {80, 10}, 30, Color{1, 1, 1, 1});
  own->set_self_modulate(Color{0, 0.5f, 1, 1});
  square(*own, {0, 40}, 30, Color{1, 1, 1, 1});
  f.render();
  EXPECT_TRUE(near(f.at(25, 25), 255, 128, 0, 4));
  EXPECT_TRUE(near(f.at(25, 65), 255, 128, 0, 4));  // the child takes the parent's tint
  EXPECT_TRUE(near(f.at(95, 25), 0, 128, 255, 4));
  EXPECT_TRUE(near(f.at(95, 65), 255, 255, 255));  // but not its own colour
}

TEST(SceneRender, AdditiveBlendBrightensWhatLiesBeneath) {
  RenderFixture f;
  square(f.scene.root(), {0, 0}, 160, Color{0.2f, 0.2f, 0.4f, 1});
  Item* normal = square(f.scene.root(), {10, 10}, 40, Color{0.3f, 0.3f, 0.3f, 1});
  (void)normal;
  Item* add = square(f.scene.root(), {80, 10}, 40, Color{0.3f, 0.3f, 0.3f, 1});
  add->set_blend(eng::Blend::Add);
  f.render();
  Rgba base = f.at(140, 100), n = f.at(30, 30), a = f.at(100, 30);
  EXPECT_TRUE(near(n, 77, 77, 77));  // normal blending replaces
  EXPECT_TRUE(near(a, base.r + 77, base.g + 77, base.b + 77, 4));
  EXPECT_GT(a.b, base.b);
}

TEST(SceneRender, CullingLeavesOffScreenItemsOut) {
  RenderFixture f(200, 100);
  Item* world = f.scene.root().add();
  auto* cam = world->add<eng::Camera>();
  cam->set_position({1000, 50});
  cam->make_current();
  for (int i = 0; i < 50; ++i) square(*world, {i * 100.0f, 40}, 20, Color{1, 0, 0, 1});
  f.render();
  const auto& st = f.renderer().stats();
  // View: x 900..1100 → items at 900, 1000 and 1100 (which starts on the edge) show.
  EXPECT_EQ(st.items_drawn, 3);
  EXPECT_EQ(st.items_culled, 47);
  EXPECT_TRUE(near(f.at(105, 50), 255, 0, 0));  // the item at 1000 sits at the centre
  EXPECT_LE(st.geometry_calls, 1);
}

TEST(SceneRender, CameraZoomAndScreenLayers) {
  RenderFixture f(200, 100);
  Item* world = f.scene.root().add();
  auto* cam = world->add<eng::Camera>();
  cam->set_zoom(2.0f);
  cam->set_position({50, 50});
  cam->make_current();
  square(*world, {40, 40}, 10, Color{1, 0, 0, 1});  // world 40..50 → screen 80..100
  auto* hud = f.scene.root().add<eng::Layer>(5);
  square(*hud, {0, 0}, 10, Color{0, 1, 0, 1});  // fixed to the screen's corner
  // Layer 5 draws over the world whatever the world item's z.
  Item* top = square(*world, {0, 0}, 30, Color{0, 0, 1, 1});
  top->set_z(100);
  f.render();
  EXPECT_TRUE(near(f.at(82, 32), 255, 0, 0));
  EXPECT_TRUE(near(f.at(98, 48), 255, 0, 0));
  EXPECT_TRUE(near(f.at(102, 52), 0, 0, 0));
  EXPECT_TRUE(near(f.at(5, 5), 0, 255, 0));
}

TEST(SceneRender, ClipCutsItemAndChildren) {
  RenderFixture f;
  Item* box = square(f.scene.root(), {20, 20}, 100, Color{1, 0, 0, 1});
  box->set_clip(eng::Rect{0, 0, 50, 50});
  auto tex = eng::Texture::solid(4, 4, Color{1, 1, 1, 1});
  auto* spr = box->add<eng::Sprite>(tex, eng::Sprite::Anchor::TopLeft);
  spr->set_position({30, 30});
  spr->set_scale(20.0f);
  spr->set_tint(Color{0, 0, 1, 1});
  f.render();
  EXPECT_TRUE(near(f.at(30, 30), 255, 0, 0));
  EXPECT_TRUE(near(f.at(60, 60), 0, 0, 255));  // the textured child inside the clip
  EXPECT_TRUE(near(f.at(75, 75), 0, 0, 0));    // beyond it nothing
  EXPECT_TRUE(near(f.at(100, 30), 0, 0, 0));
}

TEST(SceneRender, SpriteAnchorMirrorAndTint) {
  RenderFixture f;
  // Left half red, right half white.
  std::vector<std::uint8_t> px(8 * 4 * 4, 255);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px[(y * 8 + x) * 4 + 1] = px[(y * 8 + x) * 4 + 2] = 0;
  auto tex = eng::Texture::from_pixels(8, 4, px);
  tex->set_smooth(false);
  auto* a = f.scene.root().add<eng::Sprite>(tex, eng::Sprite::Anchor::BottomCenter);
  a->set_position({40, 50});
  a->set_scale(5.0f);  // 40 x 20, from (20, 30) to (60, 50)
  auto* b = f.scene.root().add<eng::Sprite>(tex, eng::Sprite::Anchor::BottomCenter);
  b->set_position({110, 50});
  b->set_scale(5.0f);
  b->set_flip_h(true);
  b->set_tint(Color{0, 1, 0, 1});
  f.render();
  EXPECT_TRUE(near(f.at(25, 40), 255, 0, 0));
  EXPECT_TRUE(near(f.at(55, 40), 255, 255, 255));
  EXPECT_TRUE(near(f.at(40, 25), 0, 0, 0));    // nothing above the image
  EXPECT_TRUE(near(f.at(95, 40), 0, 255, 0));  // mirrored: white on the left, tinted green
  EXPECT_TRUE(near(f.at(125, 40), 0, 0, 0));   // red x green = black
}

TEST(SceneRender, StyleBoxBorderPerSideAndRoundedCorner) {
  RenderFixture f;
  Item* it = f.scene.root().add();
  it->set_draw([](Canvas& c) {
    eng::StyleBox box(Color{0, 0, 1, 1}, 20);
    box.border = {0, 0, 0, 10};
    box.border_color = Color{1, 1, 0, 1};
    c.style_box({20, 20, 120, 80}, box);
  });
  f.render();
  EXPECT_TRUE(near(f.at(80, 40), 0, 0, 255));
  EXPECT_TRUE(near(f.at(80, 95), 255, 255, 0));  // the thick lower edge
  EXPECT_TRUE(near(f.at(80, 22), 0, 0, 255));    // no top border
  EXPECT_TRUE(near(f.at(22, 22), 0, 0, 0));      // the rounded corner leaves its corner clear
}

TEST(SceneRender, RecordingIsKeptUntilRedrawAsked) {
  RenderFixture f;
  int draws = 0;
  Color col{1, 0, 0, 1};
  Item* it = f.scene.root().add();
  it->set_draw([&](Canvas& c) {
    ++draws;
    c.rect({0, 0, 50, 50}, col);
  });
  f.render();
  f.render();
  EXPECT_EQ(draws, 1);
  col = Color{0, 1, 0, 1};
  it->queue_redraw();
  f.render();
  EXPECT_EQ(draws, 2);
  EXPECT_TRUE(near(f.at(25, 25), 0, 255, 0));
}

TEST(SceneRender, PackedImagesShareOneBatch) {
  RenderFixture f;
  f.renderer().set_share_batches(true);  // as on a GPU renderer
  std::vector<eng::TextureRef> imgs = {eng::Texture::solid(6, 6, Color{1, 0, 0, 1}),
                                       eng::Texture::solid(10, 4, Color{0, 1, 0, 1}),
                                       eng::Texture::solid(4, 9, Color{0, 0, 1, 1})};
  auto packed = eng::pack_textures(imgs);
  ASSERT_EQ(packed.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(packed[i]->width(), imgs[i]->width());
    EXPECT_EQ(packed[i]->page(), packed[0]->page());
    packed[i]->page()->set_smooth(false);
  }
  for (int i = 0; i < 6; ++i) {
    auto* s =
        f.scene.root().add<eng::Sprite>(packed[std::size_t(i % 3)], eng::Sprite::Anchor::TopLeft);
    s->set_position({10.0f + i * 24, 10});
    s->set_scale(2.0f);
    // Shapes in between stay in the same batch too.
    square(f.scene.root(), {10.0f + i * 24, 60}, 10, Color{1, 1, 1, 1});
  }
  f.render();
  EXPECT_EQ(f.renderer().stats().geometry_calls, 1);
  EXPECT_TRUE(near(f.at(15, 15), 255, 0, 0));
  EXPECT_TRUE(near(f.at(40, 13), 0, 255, 0));  // the second image: 20 x 8 from (34, 10)
  EXPECT_TRUE(near(f.at(40, 20), 0, 0, 0));    // below it, the page's neighbour must not show
  EXPECT_TRUE(near(f.at(60, 25), 0, 0, 255));
  EXPECT_TRUE(near(f.at(15, 65), 255, 255, 255));
}

TEST(SceneRender, StrokesRingsAndMitredCorners) {
  RenderFixture f;
  Item* it = f.scene.root().add();
  it->set_draw([](Canvas& c) {
    c.arc({40, 40}, 25, 0, eng::TAU, 24, Color{1, 0, 0, 1}, 6);
    // A right-angled corner 10 wide: the mitre fills the outer corner square.
    Vec2 corner[] = {{90, 80}, {90, 20}, {150, 20}};
    c.polyline(corner, Color{0, 1, 0, 1}, 10);
  });
  f.render();
  EXPECT_TRUE(near(f.at(40, 40), 0, 0, 0));    // the ring's hole
  EXPECT_TRUE(near(f.at(65, 40), 255, 0, 0));  // on the ring, right
  EXPECT_TRUE(near(f.at(40, 15), 255, 0, 0));  // top
  EXPECT_TRUE(near(f.at(40, 65), 255, 0, 0));  // bottom: the closed ring has no gap
  EXPECT_TRUE(near(f.at(87, 17), 0, 255, 0));  // the outer corner of the joint
  EXPECT_TRUE(near(f.at(90, 50), 0, 255, 0));
  EXPECT_TRUE(near(f.at(120, 20), 0, 255, 0));
  EXPECT_TRUE(near(f.at(100, 40), 0, 0, 0));  // inside the corner
}

TEST(SceneRender, DegenerateDrawingDrawsNothingAndNeverCrashes) {
  RenderFixture f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Item* it = f.scene.root().add();
  it->set_draw([nan](Canvas& c) {
    Vec2 none[1] = {{5, 5}};
    Vec2 bad[] = {{0, 0}, {nan, 4}, {10, 10}};
    Vec2 same[] = {{3, 3}, {3, 3}, {3, 3}};
    c.polygon(std::span<const Vec2>{}, Color{1, 1, 1, 1});
    c.polygon(bad, Color{1, 1, 1, 1});
    c.polygon(same, std::span<const Color>{});
    c.polyline(none, Color{1, 1, 1, 1}, 5);
    c.polyline(bad, Color{1, 1, 1, 1}, 5);
    c.polyline(same, Color{1, 1, 1, 1}, 5, true);
    c.circle({50, 50}, 0, Color{1, 1, 1, 1});
    c.circle({50, 50}, -4, Color{1, 1, 1, 1});
    c.circle({50, 50}, nan, Color{1, 1, 1, 1});
    c.arc({50, 50}, 20, 0, 1, 1, Color{1, 1, 1, 1}, 3);
    c.rect({10, 10, -5, 20}, Color{1, 1, 1, 1});
    c.line({1, 1}, {1, 1}, Color{1, 1, 1, 1}, 3);
    c.texture_rect(nullptr, {0, 0, 10, 10});
    c.style_box({20, 20, 0, 0}, eng::StyleBox(Color{1, 1, 1, 1}, 8));
    c.set_transform({0, 0}, 0, {0, 0});  // a collapsed transform
    c.circle({10, 10}, 10, Color{1, 1, 1, 1});
  });
  f.render();
  for (int y = 0; y < 120; y += 3)
    for (int x = 0; x < 160; x += 3) ASSERT_TRUE(near(f.at(x, y), 0, 0, 0)) << x << "," << y;
}

// A full-screen dimming recorded with a big scaled picture rides in the picture's batch through its
// white rows; the software rasteriser rounds a large shape's texture coordinates past the sampled
// row, which must stay white and inside the texture (it used to read past the end and crash).
TEST(SceneRender, LargeShapeOverBigPictureOnSoftwareRenderer) {
  RenderFixture f(1280, 720);
  auto pic = eng::Texture::solid(1920, 1080, Color{1, 0, 0, 1});
  pic->set_smooth(true);
  Item* it = f.scene.root().add();
  it->set_draw([pic](Canvas& c) {
    c.texture_rect(pic, {0, 0, 1280, 720});
    c.rect({0, 0, 960, 720}, Color{0, 0, 0, 0.5f});
  });
  f.render();
  EXPECT_TRUE(near(f.at(100, 100), 128, 0, 0, 4));
  EXPECT_TRUE(near(f.at(1100, 100), 255, 0, 0));
}
