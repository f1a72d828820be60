#include "engine/particles/particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng {

namespace {

constexpr float DEG = std::numbers::pi_v<float> / 180.0f;
constexpr float DEATH_GRACE = 1e-4f;  // seconds

EmitterConfig sanitised(EmitterConfig c) {
  c.amount = std::max(c.amount, 0);
  if (!std::isfinite(c.lifetime) || c.lifetime < 1e-3) c.lifetime = 1e-3;
  if (!std::isfinite(c.prerun) || c.prerun < 0) c.prerun = 0;
  c.explosiveness = std::isfinite(c.explosiveness) ? std::clamp(c.explosiveness, 0.0f, 1.0f) : 0.0f;
  if (c.speed_max < c.speed_min) std::swap(c.speed_min, c.speed_max);
  if (c.size_max < c.size_min) std::swap(c.size_min, c.size_max);
  return c;
}

EmitterTransform lerp(const EmitterTransform& a, const EmitterTransform& b, float k) {
  auto mix = [k](float p, float q) { return p + (q - p) * k; };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.rotation, b.rotation), mix(a.scale_x, b.scale_x),
          mix(a.scale_y, b.scale_y)};
}

}  // namespace

ParticleEmitter::ParticleEmitter(EmitterConfig config, uint64_t seed)
    : _config(sanitised(std::move(config))), _rng(seed) {
  _particles.reserve(static_cast<size_t>(_config.amount));
  _slot_live.assign(static_cast<size_t>(_config.amount), 0);
}

void ParticleEmitter::set_config(const EmitterConfig& config) {
  EmitterConfig c = sanitised(config);
  bool reshape = c.amount != _config.amount || c.lifetime != _config.lifetime;
  _config = std::move(c);
  if (reshape) restart();
}

void ParticleEmitter::restart() {
  _particles.clear();
  _slot_live.assign(static_cast<size_t>(_config.amount), 0);
  _cycle_time = 0;
  _cycle_done = false;
  _emitting = true;
  _need_prerun = true;
  _have_last = false;
  _released = 0;
}

void ParticleEmitter::set_emitting(bool on) {
  if (on && !_emitting && _config.one_shot && _cycle_done) {
    _cycle_done = false;
    _cycle_time = 0;
  }
  _emitting = on;
}

bool ParticleEmitter::finished() const {
  return _config.one_shot && !_emitting && _particles.empty();
}

double ParticleEmitter::_release_time(int slot) const {
  if (_config.amount <= 0) return 0;
  return static_cast<double>(slot) / static_cast<double>(_config.amount) * _config.lifetime *
         (1.0 - static_cast<double>(_config.explosiveness));
}

void ParticleEmitter::update(double dt, const EmitterTransform& world) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (_need_prerun) {
    _need_prerun = false;
    _last = world;
    _have_last = true;
    if (_config.prerun > 0) _advance(_config.prerun, world, world);
  }
  if (!_have_last) {
    _last = world;
    _have_last = true;
  }
  _advance(dt, _last, world);
  _last = world;
}

void ParticleEmitter::_advance(double dt, const EmitterTransform& from,
                               const EmitterTransform& to) {
  if (dt <= 0) return;
  const float life = static_cast<float>(_config.lifetime);
  for (Particle& p : _particles) _move(p, static_cast<float>(dt));
  // A particle lives until its slot fires again; the grace covers float drift of its summed age
  // against the cycle clock, so the count does not flicker at the end of a life.
  const float death = life + DEATH_GRACE;
  std::erase_if(_particles, [this, death](const Particle& p) {
    if (p.age <= death) return false;
    _slot_live[static_cast<size_t>(p.slot)] = 0;
    return true;
  });

  // Walk the releases that fall inside this step, cycle by cycle; each particle starts where the
  // emitter was at its release moment and has already lived the rest of the step.
  const double lifetime = _config.lifetime;
  const int last_slot = _config.amount - 1;
  double elapsed = 0;
  while (elapsed < dt) {
    const double t = _cycle_time;
    const double span = std::min(dt - elapsed, lifetime - t);
    if (_emitting && !_cycle_done) {
      for (int slot = 0; slot <= last_slot; ++slot) {
        const double rt = _release_time(slot);
        if (rt < t || rt >= t + span) continue;
        const double at = elapsed + (rt - t);
        _release(slot, dt - at, lerp(from, to, static_cast<float>(at / dt)));
        if (_config.one_shot && slot == last_slot) {
          _cycle_done = true;
          _emitting = false;
        }
      }
    }
    elapsed += span;
    _cycle_time = t + span;
    if (_cycle_time >= lifetime) _cycle_time = 0;
    if (span <= 0) break;  // cannot happen with a positive lifetime; guards the loop regardless
  }
  if (_config.one_shot && _config.amount == 0) _emitting = false;
}

void ParticleEmitter::_release(int slot, double age, const EmitterTransform& at) {
  const EmitterConfig& c = _config;
  Particle p;
  p.slot = slot;
  // Draws in a fixed order, so a seed always gives the same particles.
  float lx = c.area_cx + _rng.range(-c.area_half_w, c.area_half_w);
  float ly = c.area_cy + _rng.range(-c.area_half_h, c.area_half_h);
  float base = (c.dir_x == 0 && c.dir_y == 0) ? 0.0f : std::atan2(c.dir_y, c.dir_x);
  float dir = base + _rng.range(-c.spread_deg, c.spread_deg) * DEG;
  float speed = _rng.range(c.speed_min, c.speed_max);
  p.size = _rng.range(c.size_min, c.size_max);
  p.rotation = _rng.range(c.angle_min_deg, c.angle_max_deg) * DEG;
  p.spin = _rng.range(c.spin_min_deg, c.spin_max_deg) * DEG;
  p.ramp_pick = _rng.next_float();
  p.vx = std::cos(dir) * speed;
  p.vy = std::sin(dir) * speed;
  p.x = lx;
  p.y = ly;
  if (!c.local_coords) {
    // Into the world: scale, turn, then place; the particle keeps its own path from here on.
    const float cs = std::cos(at.rotation), sn = std::sin(at.rotation);
    const float sx = lx * at.scale_x, sy = ly * at.scale_y;
    p.x = at.x + sx * cs - sy * sn;
    p.y = at.y + sx * sn + sy * cs;
    const float vx = p.vx, vy = p.vy;
    p.vx = vx * cs - vy * sn;
    p.vy = vx * sn + vy * cs;
    p.rotation += at.rotation;
  }
  ++_released;
  _move(p, static_cast<float>(age));
  // The slot's previous particle has reached the end of its life now.
  auto& live = _slot_live[static_cast<size_t>(slot)];
  if (live) std::erase_if(_particles, [slot](const Particle& q) { return q.slot == slot; });
  live = 0;
  if (p.age > static_cast<float>(c.lifetime) + DEATH_GRACE) return;  // lived and died in a stall
  _particles.push_back(p);
  live = 1;
}

void ParticleEmitter::_move(Particle& p, float dt) const {
  const EmitterConfig& c = _config;
  p.x += p.vx * dt + 0.5f * c.gravity_x * dt * dt;
  p.y += p.vy * dt + 0.5f * c.gravity_y * dt * dt;
  p.vx += c.gravity_x * dt;
  p.vy += c.gravity_y * dt;
  p.rotation += p.spin * dt;
  p.age += dt;
  _tint(p);
}

void ParticleEmitter::_tint(Particle& p) const {
  const EmitterConfig& c = _config;
  if (c.ramp.empty()) {
    p.color = c.color;
    return;
  }
  float k =
      c.ramp_mode == RampMode::OVER_LIFE ? p.age / static_cast<float>(c.lifetime) : p.ramp_pick;
  p.color = c.color * c.ramp.at(k);
}

}  // namespace eng
