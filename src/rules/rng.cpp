/*
 * Steps a 64-bit state and derives every draw from it, so results depend only on the seed and the
 * order of calls.
 */
#include "rules/rng.h"

#include <cmath>
#include <numbers>

#include "rules/xmath.h"

namespace tavro {

namespace {
constexpr uint64_t PCG_MULT = 6364136223846793005ULL;

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
}  // namespace

void Rng::seed(uint64_t s) {
  uint64_t sm = s;
  const uint64_t offset = splitmix64(sm);
  _inc = (splitmix64(sm) << 1) | 1u;
  _state = 0;
  u32();
  _state += offset;
  u32();
}

uint32_t Rng::u32() {
  const uint64_t old = _state;
  _state = old * PCG_MULT + _inc;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const auto rot = static_cast<uint32_t>(old >> 59);
  // With rot at 0 the left shift would be 32, which is undefined for a 32-bit value; the mask
  // turns it into 0 and the result is xorshifted unchanged.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

double Rng::randf() {
  return static_cast<double>(u32()) * (1.0 / 4294967296.0);
}

double Rng::range(double a, double b) {
  return a + (b - a) * randf();
}

int64_t Rng::int_range(int64_t a, int64_t b) {
  // Drawn before the early return, so an empty range still uses one output and later draws keep
  // their place.
  const uint64_t r = u32();
  if (b <= a) return a;
  const uint64_t span = static_cast<uint64_t>(b - a) + 1u;
  // Spans used by the rules are tiny; for spans past 2^32 the result still stays in range.
  const uint64_t off = span > 0xFFFFFFFFull ? r % span : (r * span) >> 32;
  return a + static_cast<int64_t>(off);
}

double Rng::normal(double mean, double deviation) {
  // Adding 1 before scaling keeps u1 above 0, where the logarithm has no finite value.
  const double u1 = (static_cast<double>(u32()) + 1.0) * (1.0 / 4294967296.0);
  const double u2 = randf();
  const double z = std::sqrt(-2.0 * xm::log(u1)) * xm::cos(2.0 * std::numbers::pi * u2);
  return mean + deviation * z;
}

}  // namespace tavro
