#pragma once
// The race's falling snow: a screen-fixed layer (index 2, over the world and under the race's
// interface) with one emitter that never stops. It starts as if it had already snowed for six
// seconds, so the first frame is full of flakes; how many fall is the theme palette's.

#include <cstdint>

#include "engine/layer.h"
#include "game/particle_item.h"
#include "rules/theme.h"

namespace tavro {

class SnowLayer : public eng::Layer {
 public:
  static constexpr int INDEX = 2;
  // `seed`: the emitter's (a world view's `fx().particle_seed()` in a race).
  SnowLayer(Theme theme, std::uint64_t seed);

  ParticleItem* flakes() const { return _flakes; }
  static eng::EmitterConfig config(Theme theme);

 private:
  ParticleItem* _flakes = nullptr;
};

}  // namespace tavro
