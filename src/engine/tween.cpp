/*
 * Builds a sequence of timed tracks and plays it. The calls that add a track end in _add, which
 * files it in the last step or opens a new one, while ease and delay edit the track added last.
 * advance walks the steps with a clock local to the current step: it runs a track's start callback
 * once, then feeds eased progress to its apply callback until the duration has passed.
 */
#include "engine/tween.h"

#include <algorithm>

#include "engine/item.h"

namespace eng {

// The track copies the default easing as it stands now, so a later set_default_ease leaves it
// alone. _join_next is cleared here, so one with() covers one track.
Tween& Tween::_add(double secs, std::function<void()> start, std::function<void(float)> apply) {
  Track t;
  t.secs = std::max(0.0, secs);
  t.trans = _trans;
  t.ease = _ease;
  t.start = std::move(start);
  t.apply = std::move(apply);
  if (_steps.empty() || !(_join_next || _parallel)) _steps.emplace_back();
  _steps.back().push_back(std::move(t));
  _join_next = false;
  return *this;
}

// The callbacks hold a raw item pointer, so both test the item's life before using it; the tween's
// owner may be something else and outlive the item. A track whose item has gone still takes its
// full time, so later steps keep their schedule. Both callbacks must be non-empty, since the
// wrappers call them untested.
Tween& Tween::_item_track(Item& item, std::function<void()> start, std::function<void(float)> apply,
                          double secs) {
  std::weak_ptr<void> life = item.tracker().life();
  return _add(
      secs,
      [life, start = std::move(start)] {
        if (!life.expired()) start();
      },
      [life, apply = std::move(apply)](float k) {
        if (!life.expired()) apply(k);
      });
}

Tween& Tween::move_to(Item& item, Vec2 target, double secs) {
  // Shared storage, because the start callback writes the value and the separate apply callback
  // reads it.
  auto from = std::make_shared<Vec2>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->position(); },
      [from, it, target](float k) { it->set_position(lerp(*from, target, k)); }, secs);
}

Tween& Tween::move_x_to(Item& item, float x, double secs) {
  auto from = std::make_shared<float>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->position().x; },
      [from, it, x](float k) {
        // y is read afresh at each update, so a move_y_to running in the same step keeps its
        // effect.
        it->set_position({lerp(*from, x, k), it->position().y});
      },
      secs);
}

Tween& Tween::move_y_to(Item& item, float y, double secs) {
  auto from = std::make_shared<float>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->position().y; },
      [from, it, y](float k) {
        it->set_position({it->position().x, lerp(*from, y, k)});
      },
      secs);
}

Tween& Tween::scale_to(Item& item, Vec2 target, double secs) {
  auto from = std::make_shared<Vec2>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->scale(); },
      [from, it, target](float k) { it->set_scale(lerp(*from, target, k)); }, secs);
}

Tween& Tween::rotate_to(Item& item, float radians, double secs) {
  auto from = std::make_shared<float>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->rotation(); },
      [from, it, radians](float k) { it->set_rotation(lerp(*from, radians, k)); }, secs);
}

Tween& Tween::fade_to(Item& item, float alpha, double secs) {
  auto from = std::make_shared<float>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->alpha(); },
      [from, it, alpha](float k) { it->set_alpha(lerp(*from, alpha, k)); }, secs);
}

Tween& Tween::modulate_to(Item& item, Color target, double secs) {
  auto from = std::make_shared<Color>();
  Item* it = &item;
  return _item_track(
      item, [from, it] { *from = it->modulate(); },
      [from, it, target](float k) { it->set_modulate(lerp(*from, target, k)); }, secs);
}

Tween& Tween::call(std::function<void()> fn) {
  return _add(0.0, std::move(fn), nullptr);
}

Tween& Tween::wait(double secs) {
  return _add(secs, nullptr, nullptr);
}

Tween& Tween::ease(Trans trans, Ease e) {
  if (!_steps.empty() && !_steps.back().empty()) {
    _steps.back().back().trans = trans;
    _steps.back().back().ease = e;
  }
  return *this;
}

Tween& Tween::delay(double secs) {
  // The delay adds to the step's length: a 0.3 s track delayed by 0.2 s holds the next step back
  // until 0.5 s.
  if (!_steps.empty() && !_steps.back().empty()) _steps.back().back().delay = std::max(0.0, secs);
  return *this;
}

Tween& Tween::with() {
  _join_next = true;
  return *this;
}

Tween& Tween::set_parallel(bool on) {
  _parallel = on;
  // Turning it off means the next track starts a new step.
  _join_next = false;
  // The empty step keeps the next track out of the old group even if with() comes first. Until a
  // track is added, ease and delay find it empty and change nothing; advance passes through it in
  // no time.
  if (!on && !_steps.empty()) _steps.emplace_back();
  return *this;
}

Tween& Tween::set_default_ease(Trans trans, Ease e) {
  _trans = trans;
  _ease = e;
  return *this;
}

Tween& Tween::on_finished(std::function<void()> fn) {
  _on_finished = std::move(fn);
  return *this;
}

bool Tween::finished() const {
  return _done || _killed || !owner_alive();
}

void Tween::advance(double dt) {
  if (finished()) return;
  double left = std::max(0.0, dt);
  while (_current < _steps.size()) {
    auto& step = _steps[_current];
    _time += left;
    left = 0.0;
    bool all_done = true;
    double length = 0.0;
    for (std::size_t i = 0; i < step.size(); ++i) {
      Track& tr = step[i];
      // Measured before the done check, so tracks that ended in earlier frames still count towards
      // the length.
      length = std::max(length, tr.delay + tr.secs);
      if (tr.done) continue;
      double local = _time - tr.delay;
      if (local < 0.0) {
        all_done = false;
        continue;
      }
      if (!tr.started) {
        tr.started = true;
        if (tr.start) tr.start();
        if (finished()) return;  // a callback killed us or freed the owner's tracker
      }
      if (tr.secs <= 0.0 || local >= tr.secs) {
        tr.done = true;
        if (tr.apply) tr.apply(1.0f);
      } else {
        all_done = false;
        if (tr.apply) tr.apply(eng::ease(float(local / tr.secs), tr.trans, tr.ease));
      }
      if (finished()) return;
    }
    if (!all_done) return;
    // With a 0.3 s step and a first dt of 0.5, _time is 0.5 and 0.2 s is carried into the next
    // step within this same call.
    left = _time - length;
    _time = 0.0;
    ++_current;
  }
  // Set before the callback, so code called from it already sees the tween as finished.
  _done = true;
  if (_on_finished && owner_alive() && !_killed) _on_finished();
}

}  // namespace eng
