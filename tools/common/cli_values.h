// Strict readers for the values the tools take on their command lines.
//
// Each reader takes one argument as typed and gives the value only when the whole text is a
// number of the expected kind within its bounds: "12abc", "", "1e400" or "1280x720px" give
// nothing, so a tool can print its usage instead of running on a half-read value.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace cli {

inline std::optional<long long> integer(const char* s, long long lo, long long hi) {
  if (!s || !*s) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (*end || errno == ERANGE || v < lo || v > hi) return std::nullopt;
  return v;
}

inline std::optional<double> number(const char* s, double lo, double hi) {
  if (!s || !*s) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (*end || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

// "WxH", each side within [lo, hi].
inline std::optional<std::pair<int, int>> size(const char* s, int lo, int hi) {
  if (!s) return std::nullopt;
  char* end = nullptr;
  long w = std::strtol(s, &end, 10);
  if (end == s || *end != 'x') return std::nullopt;
  const char* hs = end + 1;
  long h = std::strtol(hs, &end, 10);
  if (end == hs || *end || w < lo || w > hi || h < lo || h > hi) return std::nullopt;
  return std::pair<int, int>{int(w), int(h)};
}

}  // namespace cli
