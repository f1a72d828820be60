#pragma once
// The chance in a race's decoration: the seeds of the particle emitters (a chimney's smoke, the
// sled's spray, a burst of confetti, the falling snow), the scatter of effects (where a lost gift
// tumbles, its colour) and the camera's shake. None of it is part of what two devices of an
// online race agree on, so each world view draws it from its own generators, seeded once: the
// game seeds every race afresh, and a tool that wants the same picture twice gives the same seed
// (race-shot and world-shot --fx-seed, shell-shot --seed).
//
// Three generators, one per use, so that a burst of confetti does not move the camera's shake:
// the particle seeds from `seed`, the scatter from `seed + 1`, the shake from `seed + 2`.

#include <cstdint>
#include <random>

namespace tavro {

class FxRandom {
 public:
  explicit FxRandom(std::uint64_t seed)
      : _particles(seed),
        _scatter(static_cast<std::uint32_t>(seed + 1)),
        _shake(static_cast<std::uint32_t>(seed + 2)) {}

  // A seed for one more particle emitter.
  std::uint64_t particle_seed() { return _particles() | 1u; }
  // Uniform in [a, b), and uniform among the integers lo..hi, for an effect's scatter.
  double scatter(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(_scatter);
  }
  int scatter_int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_scatter); }
  // Uniform in [-1, 1), one coordinate of the camera's shake.
  double shake() { return std::uniform_real_distribution<double>(-1.0, 1.0)(_shake); }

 private:
  std::mt19937_64 _particles;
  std::mt19937 _scatter;
  std::mt19937 _shake;
};

}  // namespace tavro
