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
