#include "engine/particles_item.h"

#include <cmath>

namespace eng {

namespace {
// Rotation and scale of an affine transform without shear (items never shear).
EmitterTransform decompose(const Affine& m) {
  EmitterTransform t;
  t.x = m.tx;
  t.y = m.ty;
  t.rotation = std::atan2(m.b, m.a);
  t.scale_x = std::hypot(m.a, m.b);
  t.scale_y = m.determinant() / (t.scale_x > 0 ? t.scale_x : 1.0f);
  return t;
}
}  // namespace

ParticlesItem::ParticlesItem(const EmitterConfig& config, std::uint64_t seed)
    : _emitter(config, seed) {
  set_updating(true);
}

void ParticlesItem::update(double dt) {
  const bool had = !_emitter.particles().empty();
  _emitter.update(dt, decompose(global_transform()));
  // An idle emitter keeps the scene at rest; the frame its last particle goes still redraws.
  if (had || !_emitter.particles().empty()) queue_redraw();
  if (_free_when_done && _emitter.finished()) queue_free();
}

void ParticlesItem::draw(Canvas& c) {
  const auto& ps = _emitter.particles();
  if (ps.empty()) return;
  const bool world = !_emitter.local_coords();
  const Affine to_local = world ? global_transform().inverse() : Affine{};
  for (const Particle& p : ps) {
    if (p.color.a <= 0.0f || p.size <= 0.0f) continue;
    const float h = p.size * 0.5f;
    const Vec2 ctr{p.x, p.y};
    Vec2 pts[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (Vec2& q : pts) {
      q = ctr + q.rotated(p.rotation);
      if (world) q = to_local.apply(q);
    }
    c.quad(pts, Color{p.color.r, p.color.g, p.color.b, p.color.a});
  }
}

}  // namespace eng
