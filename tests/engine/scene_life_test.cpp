// The scene's tree over time: deferred freeing, notices that end with their receiver, cameras.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/item.h"
#include "engine/particles_item.h"
#include "engine/scene.h"
#include "engine/text_item.h"
#include "render_fixture.h"

using eng::Item;

// Builds small scenes, steps them by hand and checks what is left in the tree or on the picture.
// Freeing takes two steps: queue_free() only marks an item, and end_frame() removes it with its
// children, so the tests call end_frame() before looking for the effect. The drawing tests go
// through RenderFixture, where one canvas unit is one pixel, and count pixels by their red channel
// instead of comparing whole images.
TEST(SceneLife, QueuedFreeWaitsForTheEndOfTheFrame) {
  eng::Scene scene;
  Item* parent = scene.root().add();
  Item* child = parent->add();
  // Watches the child's lifetime from outside, since the child pointer itself must not be used
  // once end_frame() has run.
  std::weak_ptr<void> child_life = child->tracker().life();
  // Both queued, parent first: freeing it frees the child, whose own entry must be skipped.
  parent->queue_free();
  child->queue_free();
  EXPECT_EQ(scene.root().children().size(), 1u);
  scene.end_frame();
  EXPECT_TRUE(scene.root().children().empty());
  EXPECT_TRUE(child_life.expired());
}

// The item queues itself while its own update is still running, so it has to live until
// end_frame(). The second update must not reach it, which leaves the count at 1.
TEST(SceneLife, ItemMayFreeItselfFromItsOwnUpdate) {
  struct Fleeting : Item {
    Fleeting() { set_updating(true); }
    void update(double) override {
      ++*frames;
      queue_free();
    }
    // The counter lives in the test because the item is gone when it is read. It must be set
    // before the first update, which dereferences it.
    int* frames = nullptr;
  };
  eng::Scene scene;
  int frames = 0;
  auto* f = scene.root().add<Fleeting>();
  f->frames = &frames;
  scene.update(0.016);
  scene.end_frame();
  scene.update(0.016);
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(scene.root().children().empty());
}

TEST(SceneLife, NoticeLinksEndWhenTheReceivingItemIsFreed) {
  eng::Scene scene;
  eng::Signal<int> scored;
  Item* screen = scene.root().add();
  int heard = 0;
  // The link is tied to the tracker of screen, so freeing that item ends it without a disconnect.
  // Only the 2 is heard, and the 3 finds no connection.
  scored.connect(screen->tracker(), [&](int v) { heard += v; });
  scored.emit(2);
  screen->queue_free();
  scene.end_frame();
  scored.emit(3);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(scored.connection_count(), 0u);
}

TEST(SceneLife, FreedCameraGivesTheViewBack) {
  eng::Scene scene;
  scene.set_view_size({200, 100});
  Item* holder = scene.root().add();
  auto* cam = holder->add<eng::Camera>();
  cam->set_position({500, 500});
  cam->set_zoom(2.0f);
  cam->make_current();
  EXPECT_EQ(scene.camera(), cam);
  // Zoom 2 halves the 200 x 100 view to 100 x 50, centred on the camera: 500 - 50 = 450 and 500 -
  // 25 = 475.
  EXPECT_EQ(scene.visible_world_rect(), (eng::Rect{450, 475, 100, 50}));
  // Frees the parent, not the camera, so the scene must also let go of a current camera that goes
  // down with its branch.
  holder->queue_free();
  scene.end_frame();
  EXPECT_EQ(scene.camera(), nullptr);
  EXPECT_EQ(scene.visible_world_rect(), (eng::Rect{0, 0, 200, 100}));
}

TEST(SceneLife, GlobalTransformsComposeScaleRotationAndStopAtLayers) {
  eng::Scene scene;
  Item* a = scene.root().add();
  a->set_position({100, 0});
  a->set_rotation(eng::PI / 2);  // clockwise on screen: +x turns to +y
  a->set_scale({2, 1});
  Item* b = a->add();
  b->set_position({10, 0});
  // The origin of b is (10, 0) in a. Scaling gives (20, 0), the quarter turn (0, 20), and the
  // offset (100, 20). Turning before scaling would leave y at 10.
  eng::Vec2 p = b->to_global({0, 0});
  EXPECT_NEAR(p.x, 100, 1e-4f);
  EXPECT_NEAR(p.y, 20, 1e-4f);
  eng::Vec2 back = b->to_local(p);
  EXPECT_NEAR(back.x, 0, 1e-4f);
  EXPECT_NEAR(back.y, 0, 1e-4f);
}

TEST(TextDrawing, OutlineWidensTheInkOfText) {
  auto font = eng::Font::load(std::string(TAVRO_SOURCE_DIR) + "/assets/fonts/Nunito.ttf");
  ASSERT_TRUE(font) << font.error;
  // Draws the word in a fresh picture and returns the width from its first to its last bright
  // column, both included, or 0 if nothing was drawn.
  auto ink_width = [&](float outline) {
    RenderFixture f(300, 80);
    eng::TextStyle s;
    s.size = 40;
    s.weight = 800;
    s.outline = outline;
    s.outline_color = {1, 1, 1, 1};
    auto* t = f.scene.root().add<eng::TextItem>(font.font.get(), "Ação", s);
    t->set_position({20, 10});
    f.render();
    // Starts as an empty range, left bound beyond the right one, so the first bright pixel sets
    // both.
    int x0 = 300, x1 = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x)
        if (f.at(x, y).r > 128) x0 = std::min(x0, x), x1 = std::max(x1, x);
    return x1 >= x0 ? x1 - x0 + 1 : 0;
  };
  int plain = ink_width(0), outlined = ink_width(4);
  EXPECT_GT(plain, 60);
  // Four units each side, give or take the anti-aliased edge.
  EXPECT_GE(outlined, plain + 6);
  // Two sides of 4 make 8 more pixels, and the bounds allow 2 either way.
  EXPECT_LE(outlined, plain + 10);
}

TEST(SceneLife, ReorderingAndClearingChildren) {
  RenderFixture f(40, 40);
  Item* a = f.scene.root().add();
  a->set_draw([](eng::Canvas& c) { c.rect({0, 0, 40, 40}, eng::Color{1, 0, 0, 1}); });
  Item* b = f.scene.root().add();
  b->set_draw([](eng::Canvas& c) { c.rect({0, 0, 40, 40}, eng::Color{0, 1, 0, 1}); });
  f.render();
  EXPECT_EQ(f.at(20, 20).g, 255);
  // An index past the end is clamped, so with two children 99 becomes 1.
  a->set_index(99);  // last: drawn over b
  EXPECT_EQ(a->index(), 1u);
  f.render();
  EXPECT_EQ(f.at(20, 20).r, 255);
  f.scene.root().free_children();
  f.scene.end_frame();
  EXPECT_TRUE(f.scene.root().children().empty());
}

TEST(TextDrawing, GlyphsPackedAfterTheFirstUploadStillShow) {
  auto font = eng::Font::load(std::string(TAVRO_SOURCE_DIR) + "/assets/fonts/LilitaOne.ttf");
  ASSERT_TRUE(font) << font.error;
  RenderFixture f(200, 100);
  eng::TextStyle s;
  s.size = 40;
  auto* a = f.scene.root().add<eng::TextItem>(font.font.get(), "I", s);
  a->set_position({10, 10});
  f.render();  // the atlas goes to the renderer whole
  // A letter not used before, so its glyph enters the atlas after the first upload.
  auto* b = f.scene.root().add<eng::TextItem>(font.font.get(), "W", s);
  b->set_position({100, 10});
  f.render();  // only the rows of the new glyph are sent
  auto ink = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = x0; x < x1; ++x) n += f.at(x, y).r > 128;
    return n;
  };
  // Each letter has its own strip of columns, so the old glyph must survive the partial upload and
  // the new one must arrive.
  EXPECT_GT(ink(0, 90), 50);
  EXPECT_GT(ink(95, 200), 200);
}

TEST(ParticlesDrawing, WorldParticlesStayBehindLocalOnesFollow) {
  auto ink = [](RenderFixture& f, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = x0; x < x1; ++x) n += f.at(x, y).r > 100;
    return n;
  };
  // The same burst runs twice with only local_coords changed, so any difference in place comes
  // from that flag.
  for (bool local : {false, true}) {
    RenderFixture f(200, 100);
    eng::EmitterConfig cfg;
    cfg.amount = 20;
    cfg.lifetime = 5.0;
    cfg.explosiveness = 1.0f;
    cfg.one_shot = true;
    cfg.local_coords = local;
    cfg.size_min = cfg.size_max = 6;
    // Births stay within 10 units of the emitter, near x 40 or x 160, well clear of the dividing
    // column at 100.
    cfg.area_half_w = cfg.area_half_h = 10;
    cfg.color = {1, 0, 0, 1};
    auto* p = f.scene.root().add<eng::ParticlesItem>(cfg, 3);
    p->set_position({40, 50});
    // The burst is born here at x 40. The second update comes after the move, with 5 s lifetimes
    // hardly begun, so the same particles are seen on one side or the other.
    f.scene.update(0.016);
    p->set_position({160, 50});
    f.scene.update(0.016);
    f.render();
    if (local) {
      EXPECT_EQ(ink(f, 0, 100), 0);
      EXPECT_GT(ink(f, 100, 200), 100);
    } else {
      EXPECT_GT(ink(f, 0, 100), 100);
      EXPECT_EQ(ink(f, 100, 200), 0);
    }
  }
}

TEST(ParticlesDrawing, FinishedBurstFreesItself) {
  eng::Scene scene;
  eng::EmitterConfig cfg;
  cfg.amount = 5;
  cfg.lifetime = 0.5;
  cfg.one_shot = true;
  cfg.explosiveness = 1.0f;
  auto* p = scene.root().add<eng::ParticlesItem>(cfg);
  p->set_free_when_done(true);
  // Up to 2 s of steps for a 0.5 s burst. The cap makes a burst that never frees itself fail the
  // check below instead of looping forever.
  for (int i = 0; i < 60 && !scene.root().children().empty(); ++i) {
    scene.update(1.0 / 30);
    scene.end_frame();
  }
  EXPECT_TRUE(scene.root().children().empty());
}
