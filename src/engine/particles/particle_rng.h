#pragma once
// The particles' own small random source: a PCG32 generator seeded through splitmix64, so that a
// seeded emitter replays the same particles on every machine and standard library. It serves only
// purely visual randomness.

#include <cstdint>

namespace eng {

class ParticleRng {
 public:
  explicit ParticleRng(uint64_t seed = 0x5eed) { reseed(seed); }

  void reseed(uint64_t seed) {
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    _state = z ^ (z >> 31);
    _inc = (seed << 1u) | 1u;
    next_u32();
  }

  uint32_t next_u32() {
    uint64_t old = _state;
    _state = old * 6364136223846793005ull + _inc;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // Uniform in [0, 1).
  float next_float() { return static_cast<float>(next_u32() >> 8) * (1.0f / 16777216.0f); }
  // Uniform in [lo, hi); lo when the bounds are equal.
  float range(float lo, float hi) { return lo + (hi - lo) * next_float(); }

 private:
  uint64_t _state = 0;
  uint64_t _inc = 1;
};

}  // namespace eng
