#include "rules/rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tavro::Rng;

// The generator decides every route: if these numbers change, two builds of the game no longer
// agree on the track of an online race. The values were worked out independently of this code.
TEST(Rng, FirstOutputsForSeed42ArePinned) {
  Rng r(42);
  const std::vector<uint32_t> want = {3508393247u, 2846903365u, 3050928809u,
                                      2850731726u, 4131377665u, 2643455979u};
  for (uint32_t w : want) EXPECT_EQ(r.u32(), w);
  EXPECT_DOUBLE_EQ(r.randf(), 0.8481171170715243);

  Rng z(0);
  EXPECT_EQ(z.u32(), 2422489633u);
  EXPECT_EQ(z.u32(), 1176037471u);
}

TEST(Rng, IntRangeIsInclusiveAndPinned) {
  Rng r(42);
  const std::vector<int64_t> want = {3, 2, 2, 2, 5, 1, 4, 5};
  for (int64_t w : want) EXPECT_EQ(r.int_range(-5, 5), w);

  Rng s(7);
  bool lo = false, hi = false;
  for (int i = 0; i < 2000; ++i) {
    const auto v = s.int_range(2, 4);
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 4);
    lo |= v == 2;
    hi |= v == 4;
  }
  EXPECT_TRUE(lo && hi);
}

TEST(Rng, SeedingRestartsTheSequence) {
  Rng r(99);
  const uint32_t a = r.u32();
  r.u32();
  r.seed(99);
  EXPECT_EQ(r.u32(), a);
  EXPECT_NE(Rng(1).u32(), Rng(2).u32());
}

TEST(Rng, MappingsStayInTheirRanges) {
  Rng r(3);
  double sum = 0.0, sq = 0.0;
  constexpr int N = 20000;
  for (int i = 0; i < N; ++i) {
    const double f = r.randf();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    const double g = r.range(-30.0, 30.0);
    ASSERT_GE(g, -30.0);
    ASSERT_LT(g, 30.0);
    const double n = r.normal(0.0, 13.0);
    ASSERT_TRUE(std::isfinite(n));
    sum += n;
    sq += n * n;
  }
  EXPECT_NEAR(sum / N, 0.0, 0.5);
  EXPECT_NEAR(std::sqrt(sq / N), 13.0, 0.4);
}
