#include "rules/xmath.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "rules/same_bits.h"

namespace tavro::xm {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// pi/2 in three parts: the first two have 33 significant bits, so k times them is exact for any
// quadrant count k below 2^20, and x - k * pi/2 keeps its digits far past the double's 53.
constexpr double PIO2_1 = 0x1.921fb544p+0;
constexpr double PIO2_2 = 0x1.0b4611a6p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

// pi, pi/2 and pi/4 as a double and the remainder the double cannot hold.
constexpr double PI_HI = 0x1.921fb54442d18p+1;
constexpr double PI_LO = 0x1.1a62633145c07p-53;
constexpr double PIO2_HI = 0x1.921fb54442d18p+0;
constexpr double PIO2_LO = 0x1.1a62633145c07p-54;
constexpr double PIO4_HI = 0x1.921fb54442d18p-1;

// ln 2 with 42 significant bits (k * LN2_HI is exact for every exponent k) and its remainder.
constexpr double LN2_HI = 0x1.62e42fefa38p-1;
constexpr double LN2_LO = 0x1.ef35793c7673p-45;
constexpr double INV_LN2 = 0x1.71547652b82fep+0;
constexpr double SQRT2 = 1.4142135623730951;

// 2^k for a k in the normal exponent range, built from its bits.
double pow2(int k) {
  return same_bits<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// sin and cos of r in [-pi/4, pi/4] (a little more is fine) by their Taylor series: the first
// left-out term is below 2^-58 of the result there, so cutting the series costs at most a 32nd of
// an ulp; the rest is the roundings of the evaluation.
double sin_near(double r) {
  const double z = r * r;
  const double p =
      -0x1.5555555555555p-3 +
      z * (0x1.1111111111111p-7 +
           z * (-0x1.a01a01a01a01ap-13 +
                z * (0x1.71de3a556c734p-19 +
                     z * (-0x1.ae64567f544e4p-26 +
                          z * (0x1.6124613a86d09p-33 +
                               z * (-0x1.ae7f3e733b81fp-41 + z * 0x1.952c77030ad4ap-49))))));
  return r + r * z * p;
}

double cos_near(double r) {
  const double z = r * r;
  const double p = 0x1.5555555555555p-5 +
                   z * (-0x1.6c16c16c16c17p-10 +
                        z * (0x1.a01a01a01a01ap-16 +
                             z * (-0x1.27e4fb7789f5cp-22 +
                                  z * (0x1.1eed8eff8d898p-29 +
                                       z * (-0x1.93974a8c07c9dp-37 + z * 0x1.ae7f3e733b81fp-45)))));
  // 1 - z/2 rounds away up to half an ulp; the rounding error is recovered and added back.
  const double h = 0.5 * z;
  const double w = 1.0 - h;
  return w + (((1.0 - w) - h) + z * z * p);
}

// x - k pi/2 for the nearest whole k; the quadrant k mod 4 in q.
double reduce(double x, int& q) {
  const double n = x * TWO_OVER_PI;
  double k = 0.0;
  if (std::fabs(n) < 0x1p51) {
    // Adding and taking away 1.5 * 2^52 rounds to a whole number: the same IEEE rounding as the
    // rest, and much cheaper than a call to round().
    k = (n + 0x1.8p52) - 0x1.8p52;
    q = static_cast<int>(static_cast<int64_t>(k) & 3);
  } else {
    k = std::round(n);
    q = static_cast<int>(fmod(k, 4.0)) & 3;
  }
  return ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
}

// atan(i/16) for i = 0..16, as a double and the remainder the double cannot hold.
constexpr double ATAN_STEPS[17][2] = {
    {0x0.0p+0, 0x0.0p+0},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// atan(z) for z in [0, 1]: atan z = atan c + atan((z - c) / (1 + z c)) for the nearest c = i/16,
// which leaves |w| <= 1/32, where seven terms of the series reach past the double's digits.
// z - c is exact (both are multiples of z's ulp and the difference is small).
double atan_unit(double z) {
  const int i = static_cast<int>(z * 16.0 + 0.5);
  const double c = i * 0.0625;
  const double w = (z - c) / (1.0 + z * c);
  const double s = w * w;
  const double p = -0x1.5555555555555p-2 +
                   s * (0x1.999999999999ap-3 +
                        s * (-0x1.2492492492492p-3 +
                             s * (0x1.c71c71c71c71cp-4 +
                                  s * (-0x1.745d1745d1746p-4 + s * 0x1.3b13b13b13b14p-4))));
  return ATAN_STEPS[i][0] + (ATAN_STEPS[i][1] + (w + w * s * p));
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return NaN;
  if (std::fabs(x) < 0x1p-27) return x;  // sin x = x to the last bit, and tiny x keep their sign
  int q = 0;
  const double r = reduce(x, q);
  switch (q) {
    case 0:
      return sin_near(r);
    case 1:
      return cos_near(r);
    case 2:
      return -sin_near(r);
    default:
      return -cos_near(r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return NaN;
  int q = 0;
  const double r = reduce(x, q);
  switch (q) {
    case 0:
      return cos_near(r);
    case 1:
      return -sin_near(r);
    case 2:
      return -cos_near(r);
    default:
      return sin_near(r);
  }
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  double a = 0.0;
  if (ay == 0.0) {
    a = std::signbit(x) ? PI_HI : 0.0;
  } else if (ax == 0.0) {
    a = PIO2_HI;
  } else if (std::isinf(ax) || std::isinf(ay)) {
    if (std::isinf(ax) && std::isinf(ay)) {
      a = x > 0.0 ? PIO4_HI : 3.0 * PIO4_HI;
    } else if (std::isinf(ax)) {
      a = x > 0.0 ? 0.0 : PI_HI;
    } else {
      a = PIO2_HI;
    }
  } else {
    // The angle of the first octant, then mirrored into place: the pi/2 and pi offsets carry
    // their low parts so that the mirror costs no accuracy.
    const bool steep = ay > ax;
    a = atan_unit(steep ? ax / ay : ay / ax);
    if (steep) a = (PIO2_HI - a) + PIO2_LO;
    if (x < 0.0) a = (PI_HI - a) + PI_LO;
  }
  return std::copysign(a, y);
}

double exp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.782712893384) return INF;
  if (x < -745.1332191019412) return 0.0;
  // x = k ln2 + r with |r| <= ln2 / 2; exp r by its Taylor series to r^15 / 15!.
  const double k = (x * INV_LN2 + 0x1.8p52) - 0x1.8p52;  // to the nearest whole number
  const double r = (x - k * LN2_HI) - k * LN2_LO;
  double p = 0x1.ae7f3e733b81fp-41;
  for (double c :
       {0x1.93974a8c07c9dp-37, 0x1.6124613a86d09p-33, 0x1.1eed8eff8d898p-29, 0x1.ae64567f544e4p-26,
        0x1.27e4fb7789f5cp-22, 0x1.71de3a556c734p-19, 0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-13,
        0x1.6c16c16c16c17p-10, 0x1.1111111111111p-7, 0x1.5555555555555p-5, 0x1.5555555555555p-3,
        0.5, 1.0, 1.0}) {
    p = p * r + c;
  }
  const int ki = static_cast<int>(k);
  if (ki > 1023) return p * pow2(1023) * pow2(ki - 1023);
  if (ki < -1021) return p * pow2(ki + 1000) * pow2(-1000);
  return p * pow2(ki);
}

double log(double x) {
  if (std::isnan(x)) return x;
  if (x < 0.0) return NaN;
  if (x == 0.0) return -INF;
  if (std::isinf(x)) return x;
  int e = 0;
  if (x < std::numeric_limits<double>::min()) {
    x *= 0x1p54;  // subnormal: made normal, exactly
    e = -54;
  }
  // x = 2^e m with m in [sqrt(1/2), sqrt(2)), and log m = 2 atanh f with f = (m - 1) / (m + 1).
  const auto bits = same_bits<uint64_t>(x);
  e += static_cast<int>(bits >> 52) - 1023;
  double m = same_bits<double>((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52));
  if (m > SQRT2) {
    m *= 0.5;
    e += 1;
  }
  const double f = (m - 1.0) / (m + 1.0);
  const double s = f * f;
  const double p =
      0x1.5555555555555p-2 +
      s * (0x1.999999999999ap-3 +
           s * (0x1.2492492492492p-3 +
                s * (0x1.c71c71c71c71cp-4 +
                     s * (0x1.745d1745d1746p-4 +
                          s * (0x1.3b13b13b13b14p-4 +
                               s * (0x1.1111111111111p-4 +
                                    s * (0x1.e1e1e1e1e1e1ep-5 +
                                         s * (0x1.af286bca1af28p-5 +
                                              s * (0x1.8618618618618p-5 +
                                                   s * (0x1.642c8590b2164p-5 +
                                                        s * 0x1.47ae147ae147bp-5))))))))));
  const double f2 = 2.0 * f;
  const double ed = e;
  return ed * LN2_HI + (f2 + (f2 * s * p + ed * LN2_LO));
}

double fmod(double a, double b) {
  const double x = std::fabs(a);
  const double y = std::fabs(b);
  if (std::isnan(a) || std::isnan(b) || std::isinf(a) || y == 0.0) return NaN;
  if (x < y) return a;
  // Subtract the largest y 2^j that fits, for j from the top down. Each subtraction takes d from
  // an r with d <= r < 2d, which IEEE 754 does exactly, so the remainder is exact.
  double d = y;
  while (d * 2.0 <= x) d *= 2.0;
  double r = x;
  for (;;) {
    if (r >= d) r -= d;
    if (d == y) break;
    d *= 0.5;
  }
  return std::copysign(r, a);
}

}  // namespace tavro::xm
