#pragma once
// Runs the scene's tweens and timers once a frame. A tween made with an owner's tracker is
// dropped, without another call to any of its callbacks, as soon as that owner is gone; tweens
// made during a frame start advancing on the next one.

#include <functional>
#include <memory>
#include <vector>

#include "engine/signal.h"
#include "engine/tween.h"

namespace eng {

class Animator {
 public:
  // A tween that lives until it finishes.
  Tween& tween();
  // A tween that stops with `owner`.
  Tween& tween(const Tracker& owner);
  // Calls `fn` once after `secs`, unless `owner` is gone by then.
  Tween& after(const Tracker& owner, double secs, std::function<void()> fn);
  // Takes over a tween made elsewhere (an item's, made before it joined the scene).
  Tween& adopt(std::shared_ptr<Tween> t);

  void update(double dt);
  std::size_t running() const { return _tweens.size(); }
  void clear() { _tweens.clear(); }

 private:
  std::vector<std::shared_ptr<Tween>> _tweens;
};

}  // namespace eng
