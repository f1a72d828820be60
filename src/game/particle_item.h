#pragma once
// The engine's particle item as the world uses it: the smoke of a chimney, the spray behind the
// sled, a burst of confetti, the falling snow. Particles are decoration, never part of what two
// devices of an online race must agree on; each emitter is seeded by the world view's decoration
// randomness (`FxRandom::particle_seed`), which a tool may fix to take the same picture twice.

#include <cstdint>

#include "engine/particles_item.h"

namespace tavro {

class ParticleItem : public eng::ParticlesItem {
 public:
  ParticleItem(const eng::EmitterConfig& config, std::uint64_t seed)
      : eng::ParticlesItem(config, seed) {}
};

}  // namespace tavro
