/*
 * Tests the rules' own maths functions in three ways: exact bits for a few pinned arguments, the
 * distance from the C library over wide ranges, and the special values at the edges. same_bits
 * serves where even the sign of a zero counts, ulps and worst where a small difference is allowed.
 * Only fmod is held to the C library's exact bits, over random pairs.
 */
#include "rules/xmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

using namespace tavro;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The distance between two doubles in units in the last place (0 for two NaNs).
double ulps(double a, double b) {
  // Needed for NaN, which equals nothing, itself included. Zeros of either sign count as equal
  // here.
  if (a == b || (std::isnan(a) && std::isnan(b))) return 0.0;
  auto ordered = [](double d) {
    const auto i = std::bit_cast<int64_t>(d);
    // The bits of negative doubles rise as the value falls, so they are mirrored to make integer
    // order follow numeric order. -0.0 becomes 0, like 0.0, and the negative number closest to
    // zero becomes -1, so distances across zero come out right.
    return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
  };
  const int64_t oa = ordered(a);
  const int64_t ob = ordered(b);
  // In unsigned arithmetic, which cannot overflow, before the (then exact) conversion.
  return double(oa > ob ? uint64_t(oa) - uint64_t(ob) : uint64_t(ob) - uint64_t(oa));
}

// Stricter than ==: it tells -0.0 from 0.0, and a NaN matches itself if its bits do.
bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

using Fn = std::function<double(double)>;

// The largest difference from the C library over n evenly spaced points of [lo, hi].
double worst(const Fn& ours, const Fn& libm, double lo, double hi, int n = 200000) {
  double w = 0.0;
  for (int i = 0; i <= n; ++i) {
    // Both ends are sampled, n + 1 points in all. The product comes before the division, so (hi -
    // lo) * n must not overflow: the widest range used, 1e300, gives 2e305.
    const double x = lo + (hi - lo) * i / n;
    w = std::max(w, ulps(ours(x), libm(x)));
  }
  return w;
}

}  // namespace

// Whatever the platform, these are the bits the rules compute: a change here moves every route.
TEST(XMath, PinnedResults) {
  struct Case {
    double x, sin, cos;
  };
  // Hexadecimal literals name a double exactly, with no rounding from decimal. The arguments
  // include 0.5, -1.25, 3 and 100.
  for (const Case& c :
       {Case{0x1p-1, 0x1.eaee8744b05fp-2, 0x1.c1528065b7d5p-1},
        Case{-0x1.4p+0, -0x1.e5e14fe11418cp-1, 0x1.42e3dd88bd952p-2},
        Case{0x1.8p+1, 0x1.210386db6d55bp-3, -0x1.fae04be85e5d2p-1},
        Case{0x1.9p+6, -0x1.03425b78c4db8p-1, 0x1.b981dbf665fdfp-1},
        Case{0x1.81cd6c8b43958p+13, -0x1.687d5890974a5p-1, 0x1.6b94c3bbe24b8p-1},
        Case{-0x1.0624dd2f1a9fcp-10, -0x1.0624da5218a62p-10, 0x1.ffffef390876cp-1}}) {
    EXPECT_TRUE(same_bits(xm::sin(c.x), c.sin)) << std::hexfloat << c.x << " " << xm::sin(c.x);
    EXPECT_TRUE(same_bits(xm::cos(c.x), c.cos)) << std::hexfloat << c.x << " " << xm::cos(c.x);
  }
  struct Pair {
    double y, x, a;
  };
  // One pair for each quadrant, with y given before x as in C.
  for (const Pair& p :
       {Pair{0x1p+0, 0x1p+1, 0x1.dac670561bb4fp-2}, Pair{-0x1.8p+1, 0x1p-1, -0x1.67d8863bc99bcp+0},
        Pair{0x1.999999999999ap-3, -0x1.cp+2, 0x1.8e77bbf0200d7p+1},
        Pair{-0x1.0624dd2f1a9fcp-10, -0x1p+1, -0x1.920f52f686c7ep+1}}) {
    EXPECT_TRUE(same_bits(xm::atan2(p.y, p.x), p.a)) << std::hexfloat << p.y << " " << p.x;
  }
  struct One {
    double x, y;
  };
  for (const One& c :
       {One{-0x1.47ae147ae147bp-5, 0x1.ebec97e700b8dp-1}, One{0x1p+0, 0x1.5bf0a8b14576ap+1},
        One{-0x1.48p+4, 0x1.57a3afeed00acp-30}, One{0x1.2cp+8, 0x1.c05c0a7166b4ap+432}}) {
    EXPECT_TRUE(same_bits(xm::exp(c.x), c.y)) << std::hexfloat << c.x << " " << xm::exp(c.x);
  }
  // The first argument is the next double above 1, where the logarithm is as small as the step
  // itself, 2^-52.
  for (const One& c : {One{0x1.0000000000001p+0, 0x1p-52}, One{0x1.8p-1, -0x1.269621134db92p-2},
                       One{0x1.5798ee2308c3ap-29, -0x1.3ce95eba4f8b4p+4},
                       One{0x1.7e43c8800759cp+996, 0x1.5963447f87fb5p+9}}) {
    EXPECT_TRUE(same_bits(xm::log(c.x), c.y)) << std::hexfloat << c.x << " " << xm::log(c.x);
  }
}

// The accuracy the header promises, against the C library (itself within an ulp of the truth).
TEST(XMath, WithinTheDocumentedUlpsOfTheCLibrary) {
  struct Sweep {
    const char* name;
    Fn ours, libm;
    double lo, hi, max_ulps;
  };
  const Fn sin = [](double x) { return xm::sin(x); };
  const Fn cos = [](double x) { return xm::cos(x); };
  const Fn exp = [](double x) { return xm::exp(x); };
  const Fn log = [](double x) { return xm::log(x); };
  // Lambdas, because std::sin and the others are overloaded and their bare names cannot be turned
  // into an Fn.
  const Fn csin = [](double x) { return std::sin(x); };
  const Fn ccos = [](double x) { return std::cos(x); };
  const Fn cexp = [](double x) { return std::exp(x); };
  const Fn clog = [](double x) { return std::log(x); };
  for (const Sweep& s : {
           Sweep{"sin near 0", sin, csin, -4.0, 4.0, 2},
           Sweep{"sin", sin, csin, -1e5, 1e5, 2},
           Sweep{"cos near 0", cos, ccos, -4.0, 4.0, 2},
           Sweep{"cos", cos, ccos, -1e5, 1e5, 2},
           Sweep{"exp near 0", exp, cexp, -1.0, 1.0, 1},
           Sweep{"exp", exp, cexp, -745.0, 709.7, 1},
           Sweep{"log near 1", log, clog, 0.5, 2.0, 2},
           Sweep{"log", log, clog, 1e-300, 1e300, 2},
           Sweep{"log of tiny", log, clog, 1e-310, 1e-300, 2},
       }) {
    EXPECT_LE(worst(s.ours, s.libm, s.lo, s.hi), s.max_ulps) << s.name;
  }
  // The angle over a grid of directions and lengths, steep, flat and in every quadrant.
  double w = 0.0;
  for (int i = -400; i <= 400; ++i) {
    for (int j = -400; j <= 400; ++j) {
      // The small offsets keep x and y away from zero; the axes are checked in EdgesAsInC.
      const double y = i * 1.37 + 0.01;
      const double x = j * 0.91 - 0.02;
      w = std::max(w, ulps(xm::atan2(y, x), std::atan2(y, x)));
    }
  }
  EXPECT_LE(w, 2.0);
}

TEST(XMath, EdgesAsInC) {
  // Compared by bits, because EXPECT_EQ would take 0.0 for -0.0.
  EXPECT_TRUE(same_bits(xm::sin(-0.0), -0.0));
  EXPECT_EQ(xm::cos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(xm::sin(INF)));
  EXPECT_TRUE(std::isnan(xm::cos(-INF)));
  EXPECT_TRUE(std::isnan(xm::sin(NAN)));
  struct Angle {
    double y, x, a;
  };
  const double pi = std::numbers::pi;
  // The sign of a zero y decides between pi and -pi when x is negative, so these are compared by
  // bits too.
  for (const Angle& c :
       {Angle{0.0, 1.0, 0.0}, Angle{-0.0, 1.0, -0.0}, Angle{0.0, -1.0, pi}, Angle{-0.0, -1.0, -pi},
        Angle{0.0, -0.0, pi}, Angle{1.0, 0.0, pi / 2}, Angle{-1.0, 0.0, -pi / 2},
        Angle{INF, INF, pi / 4}, Angle{INF, -INF, 3 * pi / 4}, Angle{1.0, INF, 0.0},
        Angle{1.0, -INF, pi}, Angle{-INF, 5.0, -pi / 2}, Angle{1.0, 1.0, pi / 4}}) {
    EXPECT_TRUE(same_bits(xm::atan2(c.y, c.x), c.a)) << c.y << " " << c.x;
  }
  EXPECT_TRUE(std::isnan(xm::atan2(NAN, 1.0)));
  EXPECT_EQ(xm::exp(0.0), 1.0);
  EXPECT_EQ(xm::exp(-INF), 0.0);
  EXPECT_EQ(xm::exp(INF), INF);
  EXPECT_EQ(xm::exp(710.0), INF);
  EXPECT_EQ(xm::exp(-746.0), 0.0);
  EXPECT_EQ(xm::log(1.0), 0.0);
  EXPECT_EQ(xm::log(0.0), -INF);
  EXPECT_EQ(xm::log(INF), INF);
  EXPECT_TRUE(std::isnan(xm::log(-1.0)));
  EXPECT_EQ(xm::log(std::numeric_limits<double>::denorm_min()), std::log(4.9406564584124654e-324));
}

// fmod is exact in C too, so ours must agree to the bit, sign of zero included.
TEST(XMath, FmodIsExact) {
  // The fixed seed gives the same pairs on every run, so a failure can be repeated.
  std::mt19937_64 g(5);
  for (int i = 0; i < 200000; ++i) {
    // Any finite magnitudes and signs, then the ranges the rules use (angles, smoke cycles).
    double a = std::bit_cast<double>(g() & 0xffefffffffffffffull);
    double b = std::bit_cast<double>(g() & 0xffefffffffffffffull);
    if (i % 2) {
      a = std::uniform_real_distribution<double>(-200.0, 200.0)(g);
      b = std::uniform_real_distribution<double>(0.5, 7.0)(g);
    }
    // A zero divisor gives NaN, whose bits need not agree; that case is checked with isnan below.
    if (b == 0.0) continue;
    ASSERT_TRUE(same_bits(xm::fmod(a, b), std::fmod(a, b))) << std::hexfloat << a << " " << b;
  }
  // A zero remainder keeps the sign of the dividend, so -6 by 3 gives -0.0.
  EXPECT_TRUE(same_bits(xm::fmod(-6.0, 3.0), -0.0));
  EXPECT_EQ(xm::fmod(5.5, INF), 5.5);
  // The quotient, about 1e600, is beyond any double, so the remainder cannot be had by dividing
  // and multiplying back.
  EXPECT_EQ(xm::fmod(1e300, 1e-300), std::fmod(1e300, 1e-300));
  EXPECT_TRUE(std::isnan(xm::fmod(1.0, 0.0)));
  EXPECT_TRUE(std::isnan(xm::fmod(INF, 1.0)));
  EXPECT_TRUE(std::isnan(xm::fmod(NAN, 1.0)));
}
