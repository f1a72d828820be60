#include "engine/triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using eng::Vec2;

namespace {
// Area covered by the triangles, each counted positive.
float covered(const std::vector<Vec2>& pts, const std::vector<std::uint32_t>& tris) {
  float a = 0;
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    Vec2 p = pts[tris[i]], q = pts[tris[i + 1]], r = pts[tris[i + 2]];
    a += std::fabs((q - p).cross(r - p)) * 0.5f;
  }
  return a;
}

float area(const std::vector<Vec2>& pts) {
  return std::fabs(eng::signed_area2(pts)) * 0.5f;
}

std::vector<Vec2> star(int n, float r0, float r1) {
  std::vector<Vec2> p;
  for (int i = 0; i < 2 * n; ++i)
    p.push_back(Vec2::from_angle(i * eng::PI / n) * (i % 2 ? r1 : r0));
  return p;
}
}  // namespace

TEST(Triangulate, ConcaveShapesAreCoveredExactlyOnce) {
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
  };
  std::vector<Vec2> comb;  // a comb of deep notches: every ear test matters
  for (int i = 0; i < 8; ++i) {
    comb.push_back({i * 10.0f, 0});
    comb.push_back({i * 10.0f + 5, 80});
  }
  comb.push_back({80, 0});
  comb.push_back({80, -10});
  comb.push_back({0, -10});
  std::vector<Vec2> ccw = star(5, 50, 20);
  std::vector<Vec2> cw(ccw.rbegin(), ccw.rend());
  const Case cases[] = {
      {"notch", {{0, 0}, {100, 0}, {100, 100}, {50, 40}, {0, 100}}},
      {"star ccw", ccw},
      {"star cw", cw},
      {"comb", comb},
      {"L", {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 40}, {0, 40}}},
  };
  for (const Case& c : cases) {
    auto tris = eng::triangulate(c.pts);
    EXPECT_EQ(tris.size(), (c.pts.size() - 2) * 3) << c.name;
    EXPECT_NEAR(covered(c.pts, tris), area(c.pts), area(c.pts) * 1e-4f) << c.name;
  }
}

TEST(Triangulate, RepeatedAndStraightPointsAreDropped) {
  // A square with a doubled corner, a point halfway along an edge and the first point repeated
  // at the end, as hand-written outlines often have.
  std::vector<Vec2> pts = {{0, 0}, {0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  auto tris = eng::triangulate(pts);
  EXPECT_NEAR(covered(pts, tris), 10000.0f, 1e-2f);
  for (std::uint32_t i : tris) EXPECT_LT(i, pts.size());
}

TEST(Triangulate, DegenerateInputDrawsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<Vec2>> cases = {
      {},
      {{1, 1}},
      {{0, 0}, {5, 5}},
      {{3, 3}, {3, 3}, {3, 3}, {3, 3}},
      {{0, 0}, {10, 10}, {20, 20}, {30, 30}},  // all on one line
      {{0, 0}, {10, 0}, {5, 0}, {0, 0}},       // a spike folded on itself
      {{0, 0}, {nan, 1}, {1, 1}},
      {{0, 0}, {inf, 0}, {1, 1}},
  };
  for (const auto& pts : cases) EXPECT_TRUE(eng::triangulate(pts).empty()) << pts.size();
}

TEST(Triangulate, SelfCrossingOutlineEndsWithIndicesInRange) {
  // A bow tie has no proper ears; the clipper must still stop and stay within the points.
  std::vector<Vec2> bow = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
  auto tris = eng::triangulate(bow);
  EXPECT_EQ(tris.size() % 3, 0u);
  for (std::uint32_t i : tris) EXPECT_LT(i, bow.size());
  std::vector<Vec2> spiral;
  for (int i = 0; i < 200; ++i) spiral.push_back(Vec2::from_angle(i * 0.7f) * float(i));
  auto t2 = eng::triangulate(spiral);
  EXPECT_EQ(t2.size() % 3, 0u);
}
