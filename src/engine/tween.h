#pragma once
// A tween moves values over time. It is a list of steps run one after another; a step holds one or
// more tracks that run together, each with its own delay, duration and easing. A track reads its
// start value when it starts, so a sequence "rotate to 0.5, then to -0.3, then to 0" chains from
// wherever the previous track left the value. Time left over when a step ends flows into the next,
// so a chain of steps ends exactly when the sum of its durations has passed.
//
//   item.tween().move_to(item, {0, -70}, 1.0).with().scale_to(item, {1, 1}, 0.18)
//       .ease(Trans::Back, Ease::Out).fade_to(item, 0.0f, 0.3).call([&] { item.queue_free(); });
//
// Tweens belong to an Animator and are made through it (or through Item::tween()). A tween made
// for an owner stops, silently and for good, once that owner's tracker is gone. The reference
// returned for chaining is for setting the tween up; to stop or pause it later, keep its
// `handle()`, which is safe to use after the tween has finished and been dropped.

#include <functional>
#include <memory>
#include <vector>

#include "engine/color.h"
#include "engine/easing.h"
#include "engine/geom.h"
#include "engine/signal.h"

namespace eng {

class Item;
class TweenHandle;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  Tween() = default;
  explicit Tween(std::weak_ptr<void> owner) : _owner(std::move(owner)), _owned(true) {}
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // --- tracks ------------------------------------------------------------------------------
  // From the value `get()` returns when the track starts to `target`, in `secs`.
  template <class T, class Get, class Set>
  Tween& to(Get get, Set set, T target, double secs) {
    auto from = std::make_shared<T>();
    return _add(
        secs, [from, get] { *from = get(); },
        [from, set, target](float k) { set(lerp(*from, target, k)); });
  }
  // From `from` to `target`, whatever the value was before.
  template <class T, class Set>
  Tween& from_to(Set set, T from, T target, double secs) {
    return _add(secs, nullptr, [from, set, target](float k) { set(lerp(from, target, k)); });
  }
  // The item's own properties. These stop by themselves if the item is freed first.
  Tween& move_to(Item& item, Vec2 target, double secs);
  Tween& move_x_to(Item& item, float x, double secs);
  Tween& move_y_to(Item& item, float y, double secs);
  Tween& scale_to(Item& item, Vec2 target, double secs);
  Tween& rotate_to(Item& item, float radians, double secs);
  // The inherited colour multiplier: its alpha alone, or the whole colour.
  Tween& fade_to(Item& item, float alpha, double secs);
  Tween& modulate_to(Item& item, Color target, double secs);
  // A track of no length that calls `fn` when the sequence reaches it.
  Tween& call(std::function<void()> fn);
  // A pause in the sequence.
  Tween& wait(double secs);

  // --- how the last track runs -------------------------------------------------------------
  Tween& ease(Trans trans, Ease e = Ease::Out);
  Tween& delay(double secs);
  // The next track joins the step of the previous one instead of following it.
  Tween& with();
  // Every following track joins the current step (true) or starts a new one (false).
  Tween& set_parallel(bool on = true);
  // Easing for tracks added from now on.
  Tween& set_default_ease(Trans trans, Ease e = Ease::Out);

  // --- the tween as a whole ----------------------------------------------------------------
  Tween& on_finished(std::function<void()> fn);
  void set_paused(bool on) { _paused = on; }
  bool paused() const { return _paused; }
  void kill() { _killed = true; }
  // Done: every step ran, or killed, or the owner is gone.
  bool finished() const;
  bool owner_alive() const { return !_owned || !_owner.expired(); }

  TweenHandle handle();

  // Advances by `dt` seconds; the Animator calls it once a frame.
  void advance(double dt);

 private:
  struct Track {
    double delay = 0.0;
    double secs = 0.0;
    Trans trans = Trans::Linear;
    Ease ease = Ease::InOut;
    std::function<void()> start;
    std::function<void(float)> apply;
    bool started = false;
    bool done = false;
  };

  Tween& _add(double secs, std::function<void()> start, std::function<void(float)> apply);
  Tween& _item_track(Item& item, std::function<void()> start, std::function<void(float)> apply,
                     double secs);

  std::vector<std::vector<Track>> _steps;
  std::size_t _current = 0;
  double _time = 0.0;  // inside the current step
  bool _join_next = false;
  bool _parallel = false;
  Trans _trans = Trans::Linear;
  Ease _ease = Ease::InOut;
  std::function<void()> _on_finished;
  std::weak_ptr<void> _owner;
  bool _owned = false;
  bool _paused = false;
  bool _killed = false;
  bool _done = false;
};

// A weak link to a tween: does nothing once the tween is gone.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<Tween> t) : _t(std::move(t)) {}
  bool running() const {
    auto t = _t.lock();
    return t && !t->finished();
  }
  void kill() {
    if (auto t = _t.lock()) t->kill();
  }
  void set_paused(bool on) {
    if (auto t = _t.lock()) t->set_paused(on);
  }

 private:
  std::weak_ptr<Tween> _t;
};

inline TweenHandle Tween::handle() {
  return TweenHandle(weak_from_this());
}

}  // namespace eng
