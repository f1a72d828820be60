#pragma once
// The race's falling snow: a screen-fixed layer (index 2, over the world and under the race's
// interface) with one emitter that never stops. It starts as if it had already snowed for six
// seconds, so the first frame is full of flakes; by day fewer fall.

#include <string_view>

#include "engine/layer.h"
#include "game/particle_item.h"

namespace tavro {

class SnowLayer : public eng::Layer {
 public:
  static constexpr int INDEX = 2;
  explicit SnowLayer(std::string_view theme);

  ParticleItem* flakes() const { return _flakes; }
  static eng::EmitterConfig config(std::string_view theme);

 private:
  ParticleItem* _flakes = nullptr;
};

}  // namespace tavro
