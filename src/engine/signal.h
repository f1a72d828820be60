#pragma once
// Typed notices. An object that wants to hear a notice owns a `Tracker`; it connects a handler with
// `signal.connect(tracker, fn)`, and the link ends by itself when either the tracker's owner or the
// signal is freed, or when the returned `Connection` is disconnected. Emitting is safe while
// handlers connect, disconnect or free the receiver: each emission walks a snapshot of the links,
// and a link cut during the walk is not called again.
//
//   Signal<int> scored;            // on the emitter
//   scored.connect(tracker, [](int pts) { ... });
//   scored.emit(100);

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace eng {

// The life of a receiver, as seen by the signals it listens to. Copies and moves never share a
// life: a copied object starts with no connections of its own.
class Tracker {
 public:
  Tracker() : _alive(std::make_shared<char>(0)) {}
  Tracker(const Tracker&) : Tracker() {}
  Tracker& operator=(const Tracker&) { return *this; }
  // Ends every link made with this tracker at once, before the owner is destroyed.
  void untrack() { _alive = std::make_shared<char>(0); }
  std::weak_ptr<void> life() const { return _alive; }

 private:
  std::shared_ptr<char> _alive;
};

namespace detail {
struct LinkState {
  bool connected = true;
};
}  // namespace detail

// A handle on one link; dropping the handle leaves the link alone.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::weak_ptr<detail::LinkState> s) : _state(std::move(s)) {}
  void disconnect() {
    if (auto s = _state.lock()) s->connected = false;
  }
  bool connected() const {
    auto s = _state.lock();
    return s && s->connected;
  }

 private:
  std::weak_ptr<detail::LinkState> _state;
};

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() { *_self = false; }

  // The handler lives as long as `owner`'s tracker does.
  Connection connect(const Tracker& owner, Handler fn) {
    return _add(owner.life(), true, std::move(fn));
  }
  // A link with no receiver object: it lasts until the signal is freed or it is disconnected.
  Connection connect(Handler fn) { return _add({}, false, std::move(fn)); }

  void emit(Args... args) {
    auto self = _self;  // the signal itself may be freed by a handler
    auto snapshot = _links;
    for (auto& link : snapshot) {
      if (!*self) return;
      if (!link->state->connected) continue;
      if (link->tracked && link->owner.expired()) {
        link->state->connected = false;
        continue;
      }
      link->fn(args...);
    }
    if (*self) _prune();
  }

  // Links still able to fire (receivers alive, not disconnected).
  std::size_t connection_count() const {
    std::size_t n = 0;
    for (auto& link : _links)
      if (link->state->connected && !(link->tracked && link->owner.expired())) ++n;
    return n;
  }

  void disconnect_all() {
    for (auto& link : _links) link->state->connected = false;
    _links.clear();
  }

 private:
  struct Link {
    std::weak_ptr<void> owner;
    bool tracked;
    Handler fn;
    std::shared_ptr<detail::LinkState> state;
  };

  Connection _add(std::weak_ptr<void> owner, bool tracked, Handler fn) {
    _prune();
    auto link = std::make_shared<Link>(
        Link{std::move(owner), tracked, std::move(fn), std::make_shared<detail::LinkState>()});
    _links.push_back(link);
    return Connection(link->state);
  }

  void _prune() {
    std::erase_if(_links, [](const std::shared_ptr<Link>& l) {
      return !l->state->connected || (l->tracked && l->owner.expired());
    });
  }

  std::vector<std::shared_ptr<Link>> _links;
  std::shared_ptr<bool> _self = std::make_shared<bool>(true);
};

}  // namespace eng
