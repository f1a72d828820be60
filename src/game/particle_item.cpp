#include "game/particle_item.h"

#include <cmath>
#include <random>
#include <vector>

namespace tavro {

namespace {

eng::EmitterTransform to_emitter(const eng::Affine& xf) {
  return {xf.tx, xf.ty, std::atan2(xf.b, xf.a), std::sqrt(xf.a * xf.a + xf.b * xf.b),
          std::sqrt(xf.c * xf.c + xf.d * xf.d)};
}

// Particles are drawn from the white texel of a tiny white texture rather than untextured: the
// software renderer leaves the whole frame blank when a batch of untextured triangles is drawn on
// its own (seen with the falling snow over a frame without text), and a textured batch behaves.
const eng::TextureRef& white_tex() {
  static const eng::TextureRef tex = eng::Texture::solid(4, 4, eng::colors::WHITE);
  return tex;
}

}  // namespace

std::uint64_t ParticleItem::fresh_seed() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen() | 1u;
}

ParticleItem::ParticleItem(const eng::EmitterConfig& config) : _emitter(config, fresh_seed()) {
  set_updating(true);
}

void ParticleItem::update(double dt) {
  if (!visible_in_tree()) return;
  _emitter.update(dt, to_emitter(global_transform()));
  const bool any = !_emitter.particles().empty();
  if (any || _had_particles) queue_redraw();
  _had_particles = any;
}

void ParticleItem::draw(eng::Canvas& c) {
  const auto& ps = _emitter.particles();
  if (ps.empty()) return;
  const eng::TextureRef& tex = white_tex();
  const eng::Vec2 uv = tex->uv(2, 2);
  const bool world = !_emitter.local_coords();
  const eng::Affine inv = world ? global_transform().inverse() : eng::Affine{};
  std::vector<eng::Vertex> verts;
  std::vector<std::uint32_t> idx;
  verts.reserve(ps.size() * 4);
  idx.reserve(ps.size() * 6);
  for (const auto& p : ps) {
    if (p.color.a <= 0.0f) continue;
    const float h = p.size * 0.5f;
    const float cs = std::cos(p.rotation) * h, sn = std::sin(p.rotation) * h;
    const eng::Vec2 ctr{p.x, p.y};
    const eng::Vec2 corners[4] = {
        ctr + eng::Vec2{-cs + sn, -sn - cs}, ctr + eng::Vec2{cs + sn, sn - cs},
        ctr + eng::Vec2{cs - sn, sn + cs}, ctr + eng::Vec2{-cs - sn, -sn + cs}};
    const eng::Rgba8 col = eng::Rgba8::from({p.color.r, p.color.g, p.color.b, p.color.a});
    const auto base = static_cast<std::uint32_t>(verts.size());
    for (const auto& k : corners) verts.push_back({world ? inv.apply(k) : k, col, uv});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + i);
  }
  if (!idx.empty()) c.mesh(tex, verts, idx);
}

}  // namespace tavro
