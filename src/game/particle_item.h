#pragma once
// A scene item that runs one particle emitter and draws its particles as untextured squares: the
// smoke of a chimney, the spray behind the sled, a burst of confetti, the falling snow. In local
// mode the particles move with the item; in world mode (the config's `local_coords` false) each
// stays where it was released while the item moves on, at its size in world units. It re-records
// its drawing every frame it has particles, and an emitter that is off and empty costs nothing.
//
// Every emitter of the world draws from the program's unseeded source: particles are decoration,
// never part of what two devices must agree on.

#include <cstdint>

#include "engine/item.h"
#include "engine/particles/particle_emitter.h"

namespace tavro {

class ParticleItem : public eng::Item {
 public:
  explicit ParticleItem(const eng::EmitterConfig& config);

  eng::ParticleEmitter& emitter() { return _emitter; }
  const eng::ParticleEmitter& emitter() const { return _emitter; }
  void set_emitting(bool on) { _emitter.set_emitting(on); }
  bool emitting() const { return _emitter.emitting(); }

  void update(double dt) override;

  // A seed from the program's general random source.
  static std::uint64_t fresh_seed();

 protected:
  void draw(eng::Canvas& c) override;

 private:
  eng::ParticleEmitter _emitter;
  bool _had_particles = false;
};

}  // namespace tavro
