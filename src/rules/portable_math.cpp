#include "rules/portable_math.h"

#include <cmath>
#include <limits>

// Everything here relies on the rules' -ffp-contract=off: a fused multiply-add would round the
// polynomials differently on machines that have one.

namespace tavro::pm {

namespace {

constexpr double PIO2_HI = 1.57079632673412561417e+00;   // the first 33 bits of pi/2
constexpr double PIO2_MID = 6.07710050650619224932e-11;  // the next 33 bits
constexpr double PIO2_LO = 2.02226624879595063154e-21;   // the rest
constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;
constexpr double LN2_HI = 6.93147180369123816490e-01;  // ln 2 with its low bits cleared
constexpr double LN2_LO = 1.90821492927058770002e-10;
constexpr double PI = 3.14159265358979311600e+00;
constexpr double PI_LO = 1.22464679914735317720e-16;

// sin and cos on [-pi/4, pi/4] by their Taylor series in Horner form, the smallest term first.
double sin_kernel(double r) {
  const double z = r * r;
  double s = 1.0;
  for (int n = 12; n >= 1; --n) s = 1.0 - z / ((2 * n) * (2 * n + 1)) * s;
  return r * s;
}

double cos_kernel(double r) {
  const double z = r * r;
  double c = 1.0;
  for (int n = 12; n >= 1; --n) c = 1.0 - z / ((2 * n - 1) * (2 * n)) * c;
  return c;
}

// sin (odd quadrants swap to cos) of x = k pi/2 + r.
double sin_cos(double x, int shift) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  const double k = std::floor(x * TWO_OVER_PI + 0.5);
  const double r = ((x - k * PIO2_HI) - k * PIO2_MID) - k * PIO2_LO;
  const int q = static_cast<int>(std::fmod(k, 4.0) + 4.0 + shift) & 3;
  switch (q) {
    case 0:
      return sin_kernel(r);
    case 1:
      return cos_kernel(r);
    case 2:
      return -sin_kernel(r);
    default:
      return -cos_kernel(r);
  }
}

// atan on [0, 1].
double atan_unit(double t) {
  // atan t = 2 atan(t / (1 + sqrt(1 + t^2))): two halvings bring t below 0.2.
  const double h1 = t / (1.0 + std::sqrt(1.0 + t * t));
  const double h2 = h1 / (1.0 + std::sqrt(1.0 + h1 * h1));
  const double z = h2 * h2;
  double s = 0.0;
  for (int n = 27; n >= 1; n -= 2) s = 1.0 / n - z * s;
  return 4.0 * (h2 * s);
}

}  // namespace

double sin(double x) {
  return sin_cos(x, 0);
}

double cos(double x) {
  return sin_cos(x, 1);
}

double exp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.8) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  const double k = std::floor(x / (LN2_HI + LN2_LO) + 0.5);
  const double r = (x - k * LN2_HI) - k * LN2_LO;  // |r| <= ln 2 / 2
  double s = 1.0;
  for (int n = 17; n >= 1; --n) s = 1.0 + r * s / n;
  return std::ldexp(s, static_cast<int>(k));
}

double log(double x) {
  if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    e -= 1;
  }
  // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172.
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  double sum = 0.0;
  for (int n = 25; n >= 1; n -= 2) sum = 1.0 / n + z * sum;
  return e * LN2_HI + (2.0 * s * sum + e * LN2_LO);
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  const double ax = std::abs(x), ay = std::abs(y);
  if (ax == 0.0 && ay == 0.0) {
    const double a = std::signbit(x) ? PI : 0.0;
    return std::signbit(y) ? -a : a;
  }
  double a = 0.0;
  if (std::isinf(ax) || std::isinf(ay)) {
    if (std::isinf(ax) && std::isinf(ay)) {
      a = PI / 4.0;
    } else {
      a = std::isinf(ay) ? PI / 2.0 : 0.0;
    }
  } else if (ay <= ax) {
    a = atan_unit(ay / ax);
  } else {
    a = (PI / 2.0 - atan_unit(ax / ay)) + PI_LO / 2.0;
  }
  if (std::signbit(x)) a = (PI - a) + PI_LO;
  return std::signbit(y) ? -a : a;
}

}  // namespace tavro::pm
