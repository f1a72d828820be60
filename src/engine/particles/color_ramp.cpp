/*
 * Sorts and cleans the stops once, on construction, so that each lookup can binary-search for the
 * pair around t and blend it linearly.
 */
#include "engine/particles/color_ramp.h"

#include <algorithm>
#include <cmath>

namespace eng {

ColorRamp::ColorRamp(std::vector<Stop> stops) : _stops(std::move(stops)) {
  // NaN would break the ordering that the sort and the search need.
  for (Stop& s : _stops) s.at = std::isfinite(s.at) ? std::clamp(s.at, 0.0f, 1.0f) : 0.0f;
  // Stable, so stops sharing a position keep their given order and form a hard edge.
  std::stable_sort(_stops.begin(), _stops.end(),
                   [](const Stop& a, const Stop& b) { return a.at < b.at; });
}

ColorRamp ColorRamp::even(const std::vector<ParticleColor>& colors) {
  std::vector<Stop> stops;
  stops.reserve(colors.size());
  const size_t m = colors.size();
  for (size_t i = 0; i < m; ++i) {
    float at = m > 1 ? static_cast<float>(i) / static_cast<float>(m - 1) : 0.0f;
    stops.push_back({at, colors[i]});
  }
  return ColorRamp(std::move(stops));
}

ParticleColor ColorRamp::at(float t) const {
  if (_stops.empty()) return {};
  if (!(t > _stops.front().at)) return _stops.front().color;  // NaN lands here too
  if (t >= _stops.back().at) return _stops.back().color;
  // Here t lies strictly between the end stops, so hi has a predecessor and is never end(). Stops
  // 0, 0.5, 1 with t 0.75 give k 0.5.
  auto hi = std::upper_bound(_stops.begin(), _stops.end(), t,
                             [](float v, const Stop& s) { return v < s.at; });
  auto lo = hi - 1;
  float span = hi->at - lo->at;
  float k = span > 0 ? (t - lo->at) / span : 1.0f;
  const ParticleColor& a = lo->color;
  const ParticleColor& b = hi->color;
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k,
          a.a + (b.a - a.a) * k};
}

}  // namespace eng
