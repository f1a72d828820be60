#pragma once
// A point or a direction in the race world: two 32-bit floats, as every position and speed of the
// race is stored and sent. Arithmetic that needs more precision (lengths, dot products) is done in
// double and handed back as double, so callers compare distances without float rounding surprises.

#include <cmath>

namespace tavro {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  // Takes doubles so that `Vec2{a, b}` works with the double arithmetic of the rules.
  constexpr Vec2(double x_, double y_) : x(static_cast<float>(x_)), y(static_cast<float>(y_)) {}

  constexpr Vec2 operator+(Vec2 o) const { return {double(x) + o.x, double(y) + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {double(x) - o.x, double(y) - o.y}; }
  constexpr Vec2 operator*(double k) const { return {x * k, y * k}; }
  constexpr Vec2 operator-() const { return {-double(x), -double(y)}; }
  constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
  constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
  constexpr bool operator==(const Vec2&) const = default;

  double dot(Vec2 o) const { return double(x) * o.x + double(y) * o.y; }
  // sqrt is correctly rounded everywhere, unlike hypot, so lengths agree across platforms.
  double length() const { return std::sqrt(dot(*this)); }
  double distance_to(Vec2 o) const { return (*this - o).length(); }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

}  // namespace tavro
