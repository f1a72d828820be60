#pragma once
// A CPU particle emitter: a fixed pool of `amount` particles, each of which is released once per
// cycle of `lifetime` seconds and lives exactly `lifetime`. With `explosiveness` 0 the releases are
// spread evenly over the cycle; with e > 0 they all fall within the first (1 - e) of it, and e = 1
// releases them together. A one-shot emitter runs a single cycle and then stops emitting; the
// particles already out live their life. `prerun` seconds are simulated before the first update so
// a continuous effect (falling snow) is already in full swing on its first frame.
//
// The engine calls `update(dt, world)` once per frame with the emitter's current world transform.
// In local space the particles move with the emitter and their positions are in its local frame
// (draw them with the emitter's transform); in world space (`local_coords` false) each particle is
// placed, where it is released, in the frame `world` is expressed in, and stays there while the
// emitter moves on (spray behind a sled): draw those in that frame, without the emitter's
// transform. Releases inside one frame are spread along the emitter's path during that frame, so
// a fast emitter leaves a trail, not clumps. Gravity acts in the frame the particles live in.
//
// `particles()` lists the live ones in release order, oldest first, for drawing as squares of side
// `size` centred on `x, y`, turned by `rotation` (radians), in `color`.

#include <cstdint>
#include <vector>

#include "engine/particles/color_ramp.h"
#include "engine/particles/particle_rng.h"

namespace eng {

enum class RampMode : uint8_t {
  OVER_LIFE,    // colour = base x ramp(age / lifetime)
  RANDOM_PICK,  // colour = base x ramp(u), u drawn once per particle; it keeps that colour
};

struct EmitterConfig {
  int amount = 8;
  double lifetime = 1.0;       // seconds; every particle lives exactly this long
  double prerun = 0.0;         // seconds simulated before the first update
  float explosiveness = 0.0f;  // 0..1, see the class story
  bool one_shot = false;
  bool local_coords = true;
  // Emission area: uniformly inside the rectangle centre +- half extents, in the emitter's frame.
  float area_cx = 0, area_cy = 0;
  float area_half_w = 0, area_half_h = 0;
  // Initial direction (need not be unit length) and the spread either side of it, in degrees.
  float dir_x = 1, dir_y = 0;
  float spread_deg = 45;
  float speed_min = 0, speed_max = 0;  // units per second
  float gravity_x = 0,
        gravity_y = 0;               // units per second squared, in the frame the particles live in
  float size_min = 1, size_max = 1;  // side of the square, in units
  float angle_min_deg = 0, angle_max_deg = 0;  // initial rotation
  float spin_min_deg = 0, spin_max_deg = 0;    // degrees per second
  ParticleColor color{};                       // base colour, multiplied by the ramp
  ColorRamp ramp;                              // empty = no ramp
  RampMode ramp_mode = RampMode::OVER_LIFE;
};

// The emitter's placement in the world: translation, rotation (radians) and scale.
struct EmitterTransform {
  float x = 0, y = 0;
  float rotation = 0;
  float scale_x = 1, scale_y = 1;
};

struct Particle {
  float x = 0, y = 0;  // centre: emitter-local or world, per `local_coords`
  float rotation = 0;  // radians
  float size = 1;      // side of the square
  ParticleColor color{};
  // Motion state, for the emitter's own use.
  float vx = 0, vy = 0;
  float spin = 0;       // radians per second
  float age = 0;        // seconds since release
  float ramp_pick = 0;  // the RANDOM_PICK position
  int slot = 0;
};

class ParticleEmitter {
 public:
  explicit ParticleEmitter(EmitterConfig config = {}, uint64_t seed = 1);

  // Advances by `dt` seconds (negative is taken as 0) with the emitter now placed at `world`.
  void update(double dt, const EmitterTransform& world = {});

  // Stops or resumes releases; particles already out keep living. Turning a finished one-shot
  // emitter back on starts a new cycle.
  void set_emitting(bool on);
  bool emitting() const { return _emitting; }
  // Drops every particle and starts again from the beginning, pre-run included.
  void restart();
  // A one-shot emitter that has released its cycle and whose particles have all died.
  bool finished() const;

  const EmitterConfig& config() const { return _config; }
  // Changing the amount or lifetime restarts the emitter; every other field applies to the next
  // releases (a sled's spray speed changes every frame).
  void set_config(const EmitterConfig& config);
  void reseed(uint64_t seed) { _rng.reseed(seed); }

  const std::vector<Particle>& particles() const { return _particles; }
  bool local_coords() const { return _config.local_coords; }
  // Particles released since the last restart.
  uint64_t released() const { return _released; }

 private:
  void _advance(double dt, const EmitterTransform& from, const EmitterTransform& to);
  void _release(int slot, double age, const EmitterTransform& at);
  void _move(Particle& p, float dt) const;
  void _tint(Particle& p) const;
  double _release_time(int slot) const;

  EmitterConfig _config;
  ParticleRng _rng;
  std::vector<Particle> _particles;
  std::vector<uint8_t> _slot_live;  // whether each slot's particle is out
  double _cycle_time = 0;           // seconds into the current cycle
  bool _emitting = true;
  bool _cycle_done = false;  // one-shot: the cycle has released every slot
  bool _need_prerun = true;
  bool _have_last = false;
  EmitterTransform _last{};
  uint64_t _released = 0;
};

}  // namespace eng
