/*
 * Writes a floating-point value with the digits needed to read the same value back, and reads a
 * double only when the whole text is used up. The feature test compiles one of two sets of bodies
 * for the same functions, so a change to one usually needs its match in the other.
 */
#include "services/float_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tavro {

#if defined(__cpp_lib_to_chars)

namespace {
template <class T>
std::string shortest(T v) {
  // The longest shortest-form double takes 24 characters, so 32 is enough.
  std::array<char, 32> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  if (ec != std::errc()) return "0";
  // to_chars writes no terminating null, so `end` sets the length.
  return std::string(buf.data(), end);
}
}  // namespace

std::string shortest_text(double v) {
  return shortest(v);
}
// Kept apart from double: 0.1f gives 0.1 here, but widened first it would give
// 0.10000000149011612.
std::string shortest_text(float v) {
  return shortest(v);
}

std::optional<double> read_double(std::string_view s) {
  double d = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // "12abc" converts but stops at the `a`, so it is refused.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

#else

namespace {
// The fewest significant digits that read back, correctly rounded, are the digits to_chars picks.
template <class T, int MAX_DIGITS>
std::string shortest(T v, T (*read)(const char*, char**)) {
  std::array<char, 40> buf{};
  // 0.25 fails with one digit and passes with two.
  for (int digits = 1; digits < MAX_DIGITS; ++digits) {
    std::snprintf(buf.data(), buf.size(), "%.*g", digits, double(v));
    if (read(buf.data(), nullptr) == v) return buf.data();
  }
  // MAX_DIGITS always suffices, so it needs no check; NaN, equal to nothing, also ends here.
  std::snprintf(buf.data(), buf.size(), "%.*g", MAX_DIGITS, double(v));
  return buf.data();
}
}  // namespace

std::string shortest_text(double v) {
  return shortest<double, 17>(v, std::strtod);
}
std::string shortest_text(float v) {
  return shortest<float, 9>(v, std::strtof);
}

std::optional<double> read_double(std::string_view s) {
  // strtod would also take leading space, a '+' and hexadecimal, which from_chars refuses.
  if (s.empty() || s.front() == '+' || s.front() == ' ' || s.front() == '\t') return std::nullopt;
  if (s.find_first_of("xX\n\r\f\v") != std::string_view::npos) return std::nullopt;
  // strtod needs a terminating null, which a view may lack.
  const std::string text(s);
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return d;
}

#endif

}  // namespace tavro
