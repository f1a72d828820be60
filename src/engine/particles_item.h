#pragma once
// A scene item that runs a particle emitter and draws its particles as untextured squares. In
// local mode the particles move with the item; in world mode (the config's `local_coords` false)
// each one stays where it was released while the item moves on, and keeps its size in world
// units whatever the item's scale. The item steps the emitter every frame with its current place
// in the world, and can free itself once a one-shot burst is over.

#include "engine/item.h"
#include "engine/particles/particle_emitter.h"

namespace eng {

class ParticlesItem : public Item {
 public:
  explicit ParticlesItem(const EmitterConfig& config = {}, std::uint64_t seed = 1);

  ParticleEmitter& emitter() { return _emitter; }
  const ParticleEmitter& emitter() const { return _emitter; }
  void set_emitting(bool on) { _emitter.set_emitting(on); }
  bool emitting() const { return _emitter.emitting(); }
  // Frees the item once a one-shot emitter has finished.
  void set_free_when_done(bool on) { _free_when_done = on; }

  void update(double dt) override;

 protected:
  void draw(Canvas& c) override;

 private:
  ParticleEmitter _emitter;
  bool _free_when_done = false;
};

}  // namespace eng
