#pragma once
// The lobby shared by the I/O threads: every call goes through one mutex, so the lobby itself
// stays single-threaded code. The lobby answers only through `Peer::send`/`close`/`finish`,
// which hand the work to the peer's own thread and never call back in, so holding the mutex
// across them cannot deadlock.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "switchboard.h"

namespace relay {

class LockedSwitchboard : public Switchboard {
 public:
  explicit LockedSwitchboard(Switchboard& inner) : _inner(inner) {}

  ConnId attach(Peer* peer, const std::string& remote = {}) override {
    std::lock_guard lock(_mutex);
    return _inner.attach(peer, remote);
  }
  void detach(ConnId conn) override {
    std::lock_guard lock(_mutex);
    _inner.detach(conn);
  }
  void handle(ConnId conn, std::string_view frame) override {
    std::lock_guard lock(_mutex);
    _inner.handle(conn, frame);
  }
  void relay(ConnId conn, std::shared_ptr<const std::string> frame) override {
    std::lock_guard lock(_mutex);
    _inner.relay(conn, std::move(frame));
  }
  void refuse(ConnId conn, tavro::protocol::RefusalCode why) override {
    std::lock_guard lock(_mutex);
    _inner.refuse(conn, why);
  }
  std::size_t room_count() const override {
    std::lock_guard lock(_mutex);
    return _inner.room_count();
  }
  std::size_t connection_count() const override {
    std::lock_guard lock(_mutex);
    return _inner.connection_count();
  }
  std::size_t player_count() const override {
    std::lock_guard lock(_mutex);
    return _inner.player_count();
  }
  std::size_t reports_ranked() const override {
    std::lock_guard lock(_mutex);
    return _inner.reports_ranked();
  }
  std::size_t reports_refused() const override {
    std::lock_guard lock(_mutex);
    return _inner.reports_refused();
  }
  // Anything else done to the lobby (its sweep, its shutdown), under the same mutex.
  template <class F>
  void with(F&& f) {
    std::lock_guard lock(_mutex);
    f();
  }

 private:
  Switchboard& _inner;
  mutable std::mutex _mutex;
};

}  // namespace relay
