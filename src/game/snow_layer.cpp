/*
 * Configures the falling snow and creates its single emitter when the layer is constructed.
 */
#include "game/snow_layer.h"

#include "look/pal.h"

namespace tavro {

eng::EmitterConfig SnowLayer::config(Theme theme) {
  eng::EmitterConfig c;
  c.amount = Pal::get_theme(theme).snowflakes;
  c.lifetime = 6.0;
  // Matches the lifetime, so the simulated past spans one full flake life.
  c.prerun = 6.0;
  // Spans y from -30 to -10, so flakes start above y 0.
  c.area_cx = 700, c.area_cy = -20;
  c.area_half_w = 1400, c.area_half_h = 10;
  c.dir_x = -0.3f, c.dir_y = 1;
  c.spread_deg = 20;
  c.speed_min = 50, c.speed_max = 110;
  c.gravity_y = 8;
  c.size_min = 2, c.size_max = 5;
  c.color = {1, 1, 1, 0.85f};
  return c;
}

SnowLayer::SnowLayer(Theme theme, std::uint64_t seed) : eng::Layer(INDEX) {
  _flakes = add<ParticleItem>(config(theme), seed);
}

}  // namespace tavro
