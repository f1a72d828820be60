// The ground and the ice holes must look the same on every redraw and every device, and differ
// from one place to the next: both come from generators seeded by position and id.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../engine/render_fixture.h"
#include "engine/canvas.h"
#include "game/decor.h"
#include "game/terrain_chunk.h"
#include "look/pal.h"
#include "rules/route.h"

namespace tavro {
namespace {

std::vector<eng::Vec2> points(const eng::Canvas& c) {
  std::vector<eng::Vec2> out;
  for (const auto& v : c.vertices()) out.push_back(v.pos);
  return out;
}

std::vector<eng::Vec2> chunk_drawing(const Route& r, double x0) {
  TerrainChunk ch;
  ch.setup(r, x0, x0 + 600, Pal::get_theme(r.theme));
  eng::Canvas c;
  ch.draw_into(c);
  return points(c);
}

TEST(TerrainChunk, RedrawIsIdenticalAndSeedsDiffer) {
  const Route a = Route::create(1, 11);
  const Route b = Route::create(1, 12);
  for (double x0 : {-1200.0, 0.0, 600.0, 9000.0}) {
    SCOPED_TRACE(x0);
    const auto first = chunk_drawing(a, x0);
    ASSERT_FALSE(first.empty());
    // A second chunk on the same route and place, and a redraw of one chunk, match exactly.
    EXPECT_EQ(first, chunk_drawing(a, x0));
    TerrainChunk ch;
    ch.setup(a, x0, x0 + 600, Pal::get_theme(a.theme));
    eng::Canvas c1, c2;
    ch.draw_into(c1);
    ch.draw_into(c2);
    EXPECT_EQ(points(c1), points(c2));
    // Another seed gives other blotches, cracks and sparkles (and streak phases), even where the
    // road itself is straight.
    EXPECT_NE(first, chunk_drawing(b, x0));
  }
  // Two places on one route differ too.
  EXPECT_NE(chunk_drawing(a, 0.0), chunk_drawing(a, 600.0));
}

// The rules build a route from any seed; the scenery's own seeds, made from the route's, wrap
// instead of overflowing (the sanitizer build stops at an overflow).
TEST(TerrainChunk, DrawsOnARouteOfTheLargestSeed) {
  const Route r = Route::create(1, std::numeric_limits<int64_t>::max());
  for (double x0 : {-1200.0, 0.0, 9000.0}) EXPECT_FALSE(chunk_drawing(r, x0).empty()) << x0;
}

TEST(TerrainChunk, TracesTheRoadFromBeforeItsStartToPastItsEnd) {
  const Route r = Route::create(0, 3);
  TerrainChunk ch;
  ch.setup(r, 1800, 2400, Pal::get_theme(r.theme));
  eng::Canvas c;
  ch.draw_into(c);
  // The banks run from x0 - 4 to x1 + 20 (plus their stroke); nothing starts after x0 - 4 - 10.
  const eng::Rect box = c.bounds();
  EXPECT_LE(box.x, 1800 - 4);
  EXPECT_GE(box.x + box.w, 2400 + 20);
}

TEST(TerrainChunk, NeighbourChunksJoinWithoutASeamOnASlantingBank) {
  // The see-through shadow under the upper bank is drawn by both chunks where they meet; the
  // later chunk's ice buries the earlier one's tail, so its own line must take over exactly there,
  // across the whole width of the band, or a light or dark hairline marks every chunk border.
  const Route r = Route::create(2, 7);
  auto edge = [&](double x) { return r.center(x) - r.half_w(x); };
  double bx = 0, slope = 0;
  for (double x = 1200; x < r.length - 600; x += 600) {
    const double s = std::abs(edge(x + 10) - edge(x - 10)) / 20;
    if (s > slope) slope = s, bx = x;
  }
  ASSERT_GT(slope, 0.08);
  RenderFixture f(160, 120);
  eng::Item* world = f.scene.root().add();
  const double by = edge(bx) + 9;
  world->set_position({float(80 - bx), float(60 - by)});
  for (double x0 : {bx - 600, bx})
    world->add<TerrainChunk>()->setup(r, x0, x0 + 600, Pal::get_theme(r.theme));
  f.render();
  // Rows of the band 6, 9 and 14 units below the edge, across the border at bx - 4: one colour.
  for (double dy : {6.0, 9.0, 14.0}) {
    auto pixel = [&](int col) {
      const double wx = bx + (col - 80) + 0.5;
      return f.at(col, int(std::floor(edge(wx) + dy - by + 60)));
    };
    const Rgba ref = pixel(80 - 20);
    for (int col = 80 - 20; col <= 80 + 16; ++col) {
      const Rgba p = pixel(col);
      EXPECT_LE(std::abs(p.r - ref.r) + std::abs(p.g - ref.g) + std::abs(p.b - ref.b), 6)
          << dy << " below the edge, column " << col;
    }
  }
}

std::vector<eng::Vec2> hole_drawing(int id, double r) {
  Decor d(Decor::Kind::Hole);
  Hole h;
  h.id = id;
  h.r = r;
  d.data = h;
  eng::Canvas c;
  d.draw_into(c);
  return points(c);
}

TEST(Decor, HoleOutlineIsStablePerIdAndDiffersBetweenIds) {
  const auto h7 = hole_drawing(7, 50);
  ASSERT_FALSE(h7.empty());
  EXPECT_EQ(h7, hole_drawing(7, 50));
  EXPECT_NE(h7, hole_drawing(8, 50));
}

TEST(Decor, EveryKindDrawsAndOnlyTurboPadsAnimate) {
  using K = Decor::Kind;
  const Route r = Route::create(0, 1);  // the finish line spans its road
  for (K k : {K::Pine, K::Mound, K::Lamp, K::Hole, K::Ramp, K::Turbo, K::Finish}) {
    Decor d(k);
    if (k == K::Hole) d.data = Hole{};
    d.route = &r;
    eng::Canvas c;
    d.draw_into(c);
    EXPECT_FALSE(c.empty()) << Decor::kind_name(k);
    EXPECT_EQ(d.updating(), k == K::Turbo) << Decor::kind_name(k);
  }
  // A kind changed later follows its new kind.
  Decor changed(K::Pine);
  changed.set_kind(K::Turbo);
  EXPECT_TRUE(changed.updating());

  // The pad's chevrons follow the clock: two moments, two drawings.
  Decor pad(K::Turbo);
  eng::Canvas t0, t1;
  pad.set_clock(0.0);
  pad.draw_into(t0);
  pad.set_clock(0.25);
  pad.draw_into(t1);
  EXPECT_NE(points(t0), points(t1));
}

// Whatever the moment, the pad's chevrons stay on its plate: the drawing at any time covers the
// plate alone (its outline half a stroke outside), never more.
TEST(Decor, TurboChevronsStayOnTheirPlate) {
  Decor pad(Decor::Kind::Turbo);
  eng::Canvas still;
  pad.set_clock(0.0);
  pad.draw_into(still);
  const eng::Rect plate = still.bounds();
  for (int i = 0; i < 60; ++i) {
    pad.set_clock(0.05 * i);
    eng::Canvas c;
    pad.draw_into(c);
    const eng::Rect b = c.bounds();
    EXPECT_GE(b.x, plate.x) << i;
    EXPECT_GE(b.y, plate.y) << i;
    EXPECT_LE(b.x + b.w, plate.x + plate.w) << i;
    EXPECT_LE(b.y + b.h, plate.y + plate.h) << i;
  }
}

}  // namespace
}  // namespace tavro
