/*
 * Turns linear progress into eased progress. One function holds the in form of each curve, the out
 * form is derived from it, and the two mixed forms join half-size copies of both at t = 0.5.
 * Progress is clamped before a curve is chosen.
 */
#include "engine/easing.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr float BACK = 1.70158f;

float in_curve(float t, Trans trans) {
  switch (trans) {
    case Trans::Linear:
      return t;
    case Trans::Quad:
      return t * t;
    case Trans::Cubic:
      return t * t * t;
    case Trans::Sine:
      return 1.0f - std::cos(t * 1.57079632679f);
    case Trans::Back:
      // Negative while t is below BACK / (BACK + 1), about 0.63: that is the dip.
      return t * t * ((BACK + 1.0f) * t - BACK);
    case Trans::Elastic: {
      // At t = 0 the formula gives about -0.0005, so both ends are returned exactly.
      if (t <= 0.0f || t >= 1.0f) return t <= 0.0f ? 0.0f : 1.0f;
      constexpr float c4 = 2.0943951f;  // 2π/3: three swings
      return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * c4);
    }
    case Trans::Bounce: {
      // The in form of the bounce: small hops first, the big drop last.
      float u = 1.0f - t, out;
      constexpr float n1 = 7.5625f, d1 = 2.75f;
      if (u < 1.0f / d1) {
        out = n1 * u * u;
      } else if (u < 2.0f / d1) {
        // Measured from the hop's middle, out dips to 0.75 there and is back at 1 at both ends.
        u -= 1.5f / d1;
        out = n1 * u * u + 0.75f;
      } else if (u < 2.5f / d1) {
        u -= 2.25f / d1;
        out = n1 * u * u + 0.9375f;
      } else {
        u -= 2.625f / d1;
        out = n1 * u * u + 0.984375f;
      }
      return 1.0f - out;
    }
  }
  return t;
}

float out_curve(float t, Trans trans) {
  return 1.0f - in_curve(1.0f - t, trans);
}
}  // namespace

float ease(float t, Trans trans, Ease e) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (e) {
    case Ease::In:
      return in_curve(t, trans);
    case Ease::Out:
      return out_curve(t, trans);
    case Ease::InOut:
      return t < 0.5f ? 0.5f * in_curve(t * 2.0f, trans)
                      : 0.5f + 0.5f * out_curve(t * 2.0f - 1.0f, trans);
    case Ease::OutIn:
      return t < 0.5f ? 0.5f * out_curve(t * 2.0f, trans)
                      : 0.5f + 0.5f * in_curve(t * 2.0f - 1.0f, trans);
  }
  return t;
}

}  // namespace eng
