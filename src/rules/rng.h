#pragma once
// The seeded generator of the race rules. Both devices of an online race build the same route from
// the same seed, so this generator is ours and is defined bit for bit, whatever the compiler or the
// standard library:
//
// - Core: PCG32 (PCG-XSH-RR, 64-bit LCG state, 32-bit output) with the multiplier
//   6364136223846793005.
// - Seeding: a 64-bit seed is spread with splitmix64; its first output is the state offset, its
//   second (forced odd) the stream increment; then the usual PCG start-up (state = 0, step, add
//   offset, step).
// - Mappings, each taking exactly one 32-bit output unless noted:
//   randf()          u32 / 2^32, a double in [0, 1);
//   range(a, b)      a + (b - a) * randf();
//   int_range(a, b)  a + floor(u32 * span / 2^32) with span = b - a + 1 (multiply-shift; the bias
//   is
//                    below span / 2^32, far too small to matter for the spans the rules use);
//   u32()            the raw output;
//   normal(m, sd)    Box-Muller from two outputs (u1 in (0, 1], u2 in [0, 1)), cosine branch only,
//                    so every normal draw takes exactly two outputs and nothing is cached.
// A test pins the first outputs for a fixed seed, so any change here is caught.

#include <cstdint>

namespace tavro {

class Rng {
 public:
  Rng() { seed(0); }
  explicit Rng(uint64_t s) { seed(s); }

  // Restarts the sequence.
  void seed(uint64_t s);

  uint32_t u32();
  double randf();
  double range(double a, double b);
  // Inclusive on both ends; returns `a` when b <= a.
  int64_t int_range(int64_t a, int64_t b);
  double normal(double mean, double deviation);

 private:
  uint64_t _state = 0;
  uint64_t _inc = 1;
};

}  // namespace tavro
