#pragma once
// A colour gradient along 0..1 through any number of stops, used by particle emitters to tint
// particles over their life or to give each one a colour picked along it. With no stop the ramp is
// white; with one stop it is that colour everywhere; outside the first and last stops it holds
// their colours.

#include <vector>

namespace eng {

// Straight-alpha colour, channels in 0..1.
struct ParticleColor {
  float r = 1, g = 1, b = 1, a = 1;
};

inline ParticleColor operator*(const ParticleColor& p, const ParticleColor& q) {
  return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a};
}

class ColorRamp {
 public:
  struct Stop {
    float at = 0;
    ParticleColor color{};
  };

  ColorRamp() = default;
  // Stops are sorted by position; positions are clamped to 0..1.
  explicit ColorRamp(std::vector<Stop> stops);
  // The colours spaced evenly: colour i of m at i / (m - 1), a single colour at 0.
  static ColorRamp even(const std::vector<ParticleColor>& colors);

  bool empty() const { return _stops.empty(); }
  const std::vector<Stop>& stops() const { return _stops; }
  ParticleColor at(float t) const;

 private:
  std::vector<Stop> _stops;
};

}  // namespace eng
