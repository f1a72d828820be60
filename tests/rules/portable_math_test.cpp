/*
 * Compares the portable functions with the C library at random arguments, then pins them at zeros,
 * infinities and NaN, which the draws cannot be relied on to reach. The using declarations make
 * the bare names mean the functions under test, so the reference must be spelled with std::.
 */
#include "rules/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using tavro::pm::atan2;
using tavro::pm::cos;
using tavro::pm::exp;
using tavro::pm::log;
using tavro::pm::sin;

// Within a few units in the last place of the C library's answer, over the ranges the rules use
// (route curves run to arguments of some tens, throws and drift to small ones).
TEST(PortableMath, AgreesWithTheCLibraryToAFewUlps) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> arg(-60.0, 60.0), pos(1e-9, 1e3);
  // A NaN result fails too, since its comparison is false. With scale 1 the bound is about
  // 8.9e-16.
  auto near = [](double got, double want, double scale) {
    return std::abs(got - want) <= 4.0 * std::numeric_limits<double>::epsilon() * scale;
  };
  for (int i = 0; i < 200000; ++i) {
    const double x = arg(gen), y = arg(gen), p = pos(gen);
    ASSERT_TRUE(near(sin(x), std::sin(x), 1.0)) << x;
    ASSERT_TRUE(near(cos(x), std::cos(x), 1.0)) << x;
    ASSERT_TRUE(near(exp(x / 8.0), std::exp(x / 8.0), std::exp(x / 8.0))) << x;
    // The log nears 0 as p nears 1, so the scale stops at 1 instead of shrinking the bound to
    // nothing.
    ASSERT_TRUE(near(log(p), std::log(p), std::max(1.0, std::abs(std::log(p))))) << p;
    ASSERT_TRUE(near(atan2(y, x), std::atan2(y, x), 4.0)) << y << " " << x;
  }
}

TEST(PortableMath, EdgesOfEachFunction) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double got, want;
  };
  const double pi = 3.141592653589793;
  for (const Case& c :
       {Case{sin(0.0), 0.0}, Case{cos(0.0), 1.0}, Case{exp(0.0), 1.0}, Case{log(1.0), 0.0},
        Case{exp(-800.0), 0.0}, Case{exp(800.0), inf}, Case{log(0.0), -inf}, Case{log(inf), inf},
        Case{atan2(0.0, -1.0), pi}, Case{atan2(-0.0, -1.0), -pi}, Case{atan2(1.0, 0.0), pi / 2},
        Case{atan2(-1.0, 0.0), -pi / 2}, Case{atan2(inf, inf), pi / 4}, Case{atan2(0.0, 0.0), 0.0},
        Case{atan2(1.0, -inf), pi}}) {
    // Takes equal infinities as equal but 0.0 and -0.0 as well, so a zero's sign goes unchecked;
    // NaN equals nothing, hence the isnan checks below.
    EXPECT_DOUBLE_EQ(c.got, c.want);
  }
  EXPECT_TRUE(std::isnan(log(-1.0)));
  EXPECT_TRUE(std::isnan(sin(inf)));
  EXPECT_TRUE(std::isnan(atan2(std::nan(""), 1.0)));
}

}  // namespace
