/*
 * Draws odd, hence nonzero, 64-bit seeds from one process-wide generator.
 */
#include "game/particle_item.h"

#include <random>

namespace tavro {

std::uint64_t ParticleItem::fresh_seed() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen() | 1u;
}

}  // namespace tavro
