#pragma once
// The engine's particle item, seeded from the program's general random source: the smoke of a
// chimney, the spray behind the sled, a burst of confetti, the falling snow. Particles are
// decoration, never part of what two devices of an online race must agree on, so every emitter of
// the world draws its own unseeded sequence.

#include <cstdint>

#include "engine/particles_item.h"

namespace tavro {

class ParticleItem : public eng::ParticlesItem {
 public:
  explicit ParticleItem(const eng::EmitterConfig& config)
      : eng::ParticlesItem(config, fresh_seed()) {}

  // A seed from the program's general random source.
  static std::uint64_t fresh_seed();
};

}  // namespace tavro
