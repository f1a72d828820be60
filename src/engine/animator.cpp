/*
 * Every way of making a tween ends in adopt, whose list shares ownership; update advances that
 * list and then drops what has finished.
 */
#include "engine/animator.h"

namespace eng {

Tween& Animator::tween() {
  return adopt(std::make_shared<Tween>());
}

Tween& Animator::tween(const Tracker& owner) {
  return adopt(std::make_shared<Tween>(owner.life()));
}

Tween& Animator::after(const Tracker& owner, double secs, std::function<void()> fn) {
  return tween(owner).wait(secs).call(std::move(fn));
}

Tween& Animator::adopt(std::shared_ptr<Tween> t) {
  _tweens.push_back(std::move(t));
  return *_tweens.back();
}

void Animator::update(double dt) {
  // Only the tweens that existed when the frame began; callbacks may add more.
  const std::size_t n = _tweens.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Fetched by index each time because a callback that adds a tween can reallocate the vector,
    // which would invalidate iterators.
    Tween* t = _tweens[i].get();
    if (!t->finished() && !t->paused()) t->advance(dt);
  }
  std::erase_if(_tweens, [](const std::shared_ptr<Tween>& t) { return t->finished(); });
}

}  // namespace eng
