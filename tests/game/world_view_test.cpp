// The world view's rules that a picture would not show at a glance: marker colours, the glow rule,
// depth anchoring, the shake and the markers of delivered and burned houses.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/image_queue.h"
#include "game/world_sprites.h"
#include "services/assets.h"
#include "world_fixture.h"

namespace tavro {
namespace {

using eng::Color;

TEST(WorldView, SmokeHouseMarkerIsRedThenGreenThenAmberBeforeTheSmokeReturns) {
  House h;
  h.kind = HouseKind::Smoke;
  h.period = 3.0;
  h.on = 1.4;
  h.phase = 0.5;
  struct Case {
    double t;
    const char* col;
  };
  const Case cases[] = {
      {0.8, "ff5a3c"},   // c = 1.3: smoking
      {1.0, "4ade80"},   // c = 1.5: off, 1.5 s to go
      {1.95, "4ade80"},  // c = 2.45: 0.55 s to go, still green
      {2.2, "fbbf24"},   // c = 2.7: the smoke is back in 0.3 s
      {2.49, "fbbf24"},  // c = 2.99
      {2.51, "ff5a3c"},  // c = 0.01 of the next cycle
  };
  for (const Case& k : cases)
    EXPECT_EQ(WorldView::marker_color(h, k.t), Color::hex(k.col)) << "t=" << k.t;

  // Normal and star houses are always yellow, whatever their cycle says.
  for (HouseKind kind : {HouseKind::Normal, HouseKind::Star}) {
    h.kind = kind;
    EXPECT_EQ(WorldView::marker_color(h, 0.8), Color::hex("ffd84a"));
    EXPECT_EQ(WorldView::marker_color(h, 2.2), Color::hex("ffd84a"));
  }
}

int additive_items(const eng::Item& it) {
  int n = it.blend() == eng::Blend::Add ? 1 : 0;
  for (const auto& c : it.children()) n += additive_items(*c);
  return n;
}

TEST(WorldView, GlowsOnlyAtDuskAndNight) {
  for (int route : {0, 1, 2}) {
    SCOPED_TRACE(route);
    WorldFixture w(route);
    const Route& r = w.route();
    const auto lamps = std::count_if(r.decor.begin(), r.decor.end(),
                                     [](const DecorItem& d) { return d.kind == DecorKind::Lamp; });
    const int expected = route == 0 ? 0 : int(lamps + r.houses.size() + 1);
    EXPECT_EQ(w.view->glow_count(), expected);
    EXPECT_EQ(additive_items(*w.view), expected);
    if (route > 0) {
      EXPECT_GT(lamps, 0);
    }
  }
}

TEST(WorldView, DepthLayerStandsThingsOnTheirFeetAndKeepsTheSledAtGroundLevel) {
  WorldFixture w(2);
  const Route& r = w.route();
  ASSERT_TRUE(w.view->sorted->y_sort());
  // The sled's holder is the last thing added, after every object.
  EXPECT_EQ(w.view->sorted->children().back().get(), w.view->sled);

  const House& h = r.houses[3];
  EXPECT_EQ(w.view->house_node(h.id)->node->position(), (eng::Vec2{h.base.x, h.base.y}));
  for (const Obstacle& o : r.obstacles) {
    if (o.kind == ObstacleKind::Penguin) continue;
    const eng::Vec2 p = w.view->obstacle_node(o.id)->position();
    const float foot = o.kind == ObstacleKind::Log ? 0.0f : float(0.7 * o.r);
    EXPECT_FLOAT_EQ(p.y, o.pos.y + foot) << obstacle_kind_name(o.kind);
  }

  // Mid-jump the image rises and grows, but the holder, which orders the sled among the objects,
  // stays on the ground.
  w.sim->air = RaceSim::AIR_TIME / 2;
  const Vec2 pos{5000, r.center(5000) + 40};
  w.frame(pos);
  const double z = w.sim->air_z();
  ASSERT_NEAR(z, 70.0, 1e-6);
  EXPECT_FLOAT_EQ(w.view->sled->position().y, pos.y);
  EXPECT_FLOAT_EQ(w.view->sled_spr->position().y, float(-z));
  EXPECT_NEAR(w.view->sled_spr->scale().x, WorldView::SLED_SCALE * (1 + 70.0 / 300), 1e-5);
  EXPECT_FALSE(w.view->spray->emitting());  // no spray in the air
}

TEST(WorldView, EverySpriteImageDrawsFromOneSharedPage) {
  // One page for all twelve images keeps the depth layer in one batch on a GPU renderer.
  const WorldView view(&testing::test_assets());
  const eng::TextureRef& sled = view.tex("sled");
  ASSERT_TRUE(sled && sled->is_region());
  for (const auto& [key, file] : WorldView::TEX) {
    SCOPED_TRACE(file);
    const eng::TextureRef& t = view.tex(key);
    ASSERT_TRUE(t && t->is_region());
    EXPECT_EQ(t->page(), sled->page());
  }
  // The house images keep the sizes the chimney points are measured on.
  for (const HouseModel& m : Route::HOUSES)
    EXPECT_EQ(view.tex(m.tex)->size(), (eng::Vec2{float(m.size.x), float(m.size.y)}));
}

TEST(WorldSprites, RacesOfOneOwnerShareThePicturesItReadAhead) {
  const Assets& assets = testing::test_assets();
  eng::ImageQueue images;
  WorldSprites shell;
  shell.read_ahead(assets, images);
  EXPECT_FALSE(shell.pack_once_read()) << "not while pictures are still to be handed over";
  images.deliver(true);
  int frames = 0;
  while (frames < 100 && !shell.pack_once_read()) ++frames;
  EXPECT_EQ(frames, 29) << "packed in the thirtieth quiet frame, half a second after the last";
  const WorldSprites::Pictures first = shell.for_race(&assets);
  EXPECT_EQ(first.at("sled"), shell.for_race(&assets).at("sled")) << "the same texture, not a copy";
  // Another owner (another shell, a tool) has read nothing: its races read their own.
  WorldSprites other;
  EXPECT_NE(other.for_race(&assets).at("sled"), first.at("sled"));
  EXPECT_EQ(WorldView(&assets, 1, &shell).tex("sled"), first.at("sled"));
}

TEST(WorldView, EverySpriteIsAFileTheGameChecksAtStartUp) {
  const auto& files = Assets::files();
  for (const auto& [key, file] : WorldView::TEX)
    EXPECT_NE(std::find(files.begin(), files.end(), "sprites/" + std::string(file)), files.end())
        << file;
}

TEST(WorldView, ShakeKeepsTheLargerStrength) {
  WorldFixture w(0);
  w.view->shake(0.3);
  w.view->shake(0.8);
  EXPECT_DOUBLE_EQ(w.view->shake_strength(), 0.8);
  w.view->shake(0.3);
  EXPECT_DOUBLE_EQ(w.view->shake_strength(), 0.8);
  // It wears off at 2.5 per second: 0.8 is gone after 0.32 s.
  for (int i = 0; i < 10; ++i) w.frame({300, 0}, 0.0);
  EXPECT_NEAR(w.view->shake_strength(), 0.8 - 2.5 * 10 / 60.0, 1e-9);
  for (int i = 0; i < 10; ++i) w.frame({300, 0}, 0.0);
  EXPECT_DOUBLE_EQ(w.view->shake_strength(), 0.0);
}

// What the decoration's chance decided after a second of a shaken ride: where the spray's
// particles are and where the camera is.
std::vector<float> decoration_after_a_shaken_second(std::uint64_t fx_seed) {
  WorldFixture w(1, 5, fx_seed);
  w.view->shake(1.0);
  for (int i = 0; i < 60; ++i) {
    w.sim->vel = {420, 0};
    w.frame({300.0 + 7.0 * i, w.route().center(300.0 + 7.0 * i)}, i / 60.0);
  }
  std::vector<float> seen;
  for (const eng::Particle& p : w.view->spray->emitter().particles())
    seen.insert(seen.end(), {p.x, p.y});
  seen.insert(seen.end(), {w.view->cam->position().x, w.view->cam->position().y});
  return seen;
}

TEST(WorldView, OneDecorationSeedGivesOneSprayAndShakeAnotherAnother) {
  const std::vector<float> a = decoration_after_a_shaken_second(7);
  ASSERT_GT(a.size(), 2u) << "the spray is out";
  EXPECT_EQ(a, decoration_after_a_shaken_second(7));
  EXPECT_NE(a, decoration_after_a_shaken_second(8));
}

TEST(WorldView, DeliveredHouseLosesItsMarkerWhileABurnedOneKeepsIt) {
  WorldFixture w(1);
  const Route& r = w.route();
  const House& a = r.houses[4];
  const House& b = r.houses[5];
  auto marked = [&](int id) {
    // The sled a little before the house, so its chimney is well inside the view.
    const double x = r.houses[size_t(id)].chim.x - 300;
    w.frame({x, r.center(x)});
    (void)w.view->air->canvas();  // the air layer records its drawing
    const auto& m = w.view->marked_houses();
    return std::find(m.begin(), m.end(), id) != m.end();
  };
  ASSERT_TRUE(marked(a.id));
  ASSERT_TRUE(marked(b.id));

  SimEvent burn{EventKind::Burn};
  burn.h = b.id;
  burn.pos = b.chim;
  w.view->on_event(burn);
  w.sim->delivered.insert(a.id);
  EXPECT_FALSE(marked(a.id));
  EXPECT_TRUE(marked(b.id));
}

TEST(WorldView, DeliveredSmokeHouseNeverSmokesAgain) {
  WorldFixture w(2, 9);
  const Route& r = w.route();
  auto it = std::find_if(r.houses.begin(), r.houses.end(),
                         [](const House& h) { return h.kind == HouseKind::Smoke; });
  ASSERT_NE(it, r.houses.end());
  // A moment when its smoke is on.
  double t = 0;
  while (!Route::smoke_on(*it, t)) t += 0.05;
  const Vec2 pos{it->x - 300, r.center(it->x - 300)};
  w.frame(pos, t);
  EXPECT_TRUE(w.view->house_node(it->id)->smoke->emitting());
  w.sim->delivered.insert(it->id);
  w.frame(pos, t);
  EXPECT_FALSE(w.view->house_node(it->id)->smoke->emitting());
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

TEST(WorldView, AimRingTellsAFreeChimneyFromASmokingOneAndFromSnow) {
  WorldFixture w(0, 5);
  const Route& r = w.route();
  auto smoke = std::find_if(r.houses.begin(), r.houses.end(),
                            [](const House& h) { return h.kind == HouseKind::Smoke; });
  ASSERT_NE(smoke, r.houses.end());
  const Vec2 from = smoke->chim + Vec2{-200, 150};
  w.frame(from);
  w.view->aim_on = true;
  w.view->aim_from = from;
  // Right on the chimney and a little off it (inside its reach), at a time when a gift thrown now
  // lands in the smoke and at one when it lands in the clear.
  const double T = RaceSim::flight_time(from.distance_to(smoke->chim));
  double smoking = -1, clear = -1;
  for (double t = 0; t < 2 * smoke->period && (smoking < 0 || clear < 0); t += 0.01) {
    if (Route::smoke_on(*smoke, t + T))
      smoking = smoking < 0 ? t : smoking;
    else
      clear = clear < 0 ? t : clear;
  }
  ASSERT_GE(smoking, 0);
  ASSERT_GE(clear, 0);
  for (Vec2 off : {Vec2{0, 0}, Vec2{12, -8}}) {
    w.view->aim_to = smoke->chim + off;
    w.view->view_t = clear;
    EXPECT_EQ(w.view->aim_over(), WorldView::AimOver::FreeChimney);
    w.view->view_t = smoking;
    EXPECT_EQ(w.view->aim_over(), WorldView::AimOver::Smoking);
  }
  w.view->aim_to = smoke->chim + Vec2{0, 60};
  EXPECT_EQ(w.view->aim_over(), WorldView::AimOver::Nothing);
  // A delivered house is no target any more, and neither is anything while not aiming.
  w.view->aim_to = smoke->chim;
  w.view->view_t = clear;
  w.sim->delivered.insert(smoke->id);
  EXPECT_EQ(w.view->aim_over(), WorldView::AimOver::Nothing);
  w.sim->delivered.erase(smoke->id);
  w.view->aim_on = false;
  EXPECT_EQ(w.view->aim_over(), WorldView::AimOver::Nothing);
}

}  // namespace
}  // namespace tavro
