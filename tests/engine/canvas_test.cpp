// How much the canvas records for strokes and circles: no more pieces than the picture needs, and
// never fewer.
#include "engine/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::size_t triangles(const std::vector<eng::Vec2>& pts, bool closed, float width = 4) {
  eng::Canvas c;
  c.polyline(pts, eng::colors::WHITE, width, closed);
  return c.indices().size() / 3;
}

TEST(CanvasStroke, PointsThatHardlyBendALineAreLeftOut) {
  struct Case {
    std::string what;
    std::vector<eng::Vec2> pts;
    bool closed;
    std::size_t segments;  // pieces the stroke must have
  };
  std::vector<eng::Vec2> straight, zigzag, square;
  for (int i = 0; i <= 30; ++i) straight.push_back({i * 10.0f, 0.02f * float(i % 2)});
  for (int i = 0; i <= 40; ++i) zigzag.push_back({i * 10.0f, i % 2 ? 1.0f : 0.0f});
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 5; ++k) {
      const eng::Vec2 corner[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
      const eng::Vec2 a = corner[i], b = corner[(i + 1) % 4];
      square.push_back(a + (b - a) * (float(k) / 5.0f));
    }
  const std::vector<Case> cases = {
      {"a line wobbling by a fiftieth of a pixel", straight, false, 1},
      {"a zigzag a pixel high", zigzag, false, 40},
      {"a square ring with points along its sides", square, true, 4},
  };
  for (const Case& c : cases) {
    // Six triangles a piece: the core and the fringe on either side.
    EXPECT_EQ(triangles(c.pts, c.closed), c.segments * 6) << c.what;
  }
}

TEST(CanvasStroke, ALineThinnerThanItsFringeHasNoEmptyCore) {
  EXPECT_EQ(triangles({{0, 0}, {50, 0}}, false, 0.5f), 4u);
  EXPECT_EQ(triangles({{0, 0}, {50, 0}}, false, 3.0f), 6u);
}

// A stroke soft on one side only: the clear vertices all lie on that side, the other side ends
// hard at half the width, and a piece costs four triangles instead of six.
TEST(CanvasStroke, OneSidedFringeKeepsTheOtherEdgeHard) {
  struct Case {
    eng::StrokeEdges edges;
    float clear_y;  // where the fully clear vertices lie (a line along +x: left is up)
    float hard_y;   // the solid edge without a fringe, or 0 for none
    std::size_t tris;
  };
  const Case cases[] = {
      {eng::StrokeEdges::Left, -2.5f, 2.0f, 4},
      {eng::StrokeEdges::Right, 2.5f, -2.0f, 4},
      {eng::StrokeEdges::Both, 0.0f, 0.0f, 6},
  };
  for (const Case& k : cases) {
    eng::Canvas c;
    c.set_stroke_edges(k.edges);
    c.line({0, 0}, {50, 0}, eng::colors::WHITE, 4);
    EXPECT_EQ(c.indices().size() / 3, k.tris);
    bool hard_seen = false;
    for (const eng::Vertex& v : c.vertices()) {
      if (v.color.a == 0 && k.clear_y != 0.0f) {
        EXPECT_FLOAT_EQ(v.pos.y, k.clear_y);
      }
      if (v.color.a == 255 && std::fabs(v.pos.y - k.hard_y) < 1e-4f) hard_seen = true;
    }
    if (k.hard_y != 0.0f) {
      EXPECT_TRUE(hard_seen);
    }
  }
  // Thinner than its fringe, a line fades on both sides whatever was asked.
  eng::Canvas thin;
  thin.set_stroke_edges(eng::StrokeEdges::Left);
  thin.line({0, 0}, {50, 0}, eng::colors::WHITE, 0.5f);
  EXPECT_EQ(thin.indices().size() / 3, 4u);
  // A cleared canvas starts soft on both sides again.
  thin.clear();
  thin.line({0, 0}, {50, 0}, eng::colors::WHITE, 4);
  EXPECT_EQ(thin.indices().size() / 3, 6u);
}

// A ring with its count left to the canvas takes as many pieces as the circle of its outer edge,
// and more when it is drawn larger.
TEST(CanvasStroke, ARingPicksItsPointsFromItsSizeOnScreen) {
  auto pieces = [](float radius, float scale) {
    eng::Canvas c;
    c.set_transform({0, 0}, 0, {scale, scale});
    c.arc({0, 0}, radius, 0, eng::TAU, 0, eng::colors::WHITE, 4);
    return c.indices().size() / 3 / 6;
  };
  EXPECT_EQ(pieces(30, 1), std::size_t(eng::circle_segments(32)));
  EXPECT_GT(pieces(30, 2), pieces(30, 1));
  // Half a turn takes about half the pieces.
  eng::Canvas half;
  half.arc({0, 0}, 30, 0, eng::PI, 0, eng::colors::WHITE, 4);
  EXPECT_NEAR(double(half.indices().size() / 3 / 6), eng::circle_segments(32) / 2.0, 1.0);
}

TEST(CanvasCircle, SegmentsFollowTheSizeOnScreen) {
  auto segments = [](float radius, float fringe) {
    eng::Canvas c;
    c.set_fringe(fringe);
    c.circle({0, 0}, radius, eng::colors::WHITE);
    return (c.indices().size() / 3 + 2) / 3;  // n - 2 inside, 2n of fringe
  };
  // The same circle on a screen twice as dense (a fringe of half a unit) takes more segments.
  EXPECT_GT(segments(40, 0.5f), segments(40, 1.0f));
  EXPECT_EQ(segments(40, 0.5f), segments(80, 1.0f));
  // Small ones keep a floor of smoothness.
  EXPECT_GE(segments(1, 1.0f), 8u);
  // Half a pixel from true: a 200-pixel circle's sides stray no further.
  const std::size_t n = segments(200, 1.0f);
  EXPECT_LE(200.0 * (1.0 - std::cos(M_PI / double(n))), 0.5);
}

}  // namespace
