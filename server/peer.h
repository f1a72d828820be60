#pragma once
// What the lobby sees of a connection: a way to queue a text frame and a way to end it. Sessions
// implement it; tests implement it with a recorder. The lobby only holds a peer between `attach`
// and `detach`, and neither call ever comes back into the lobby synchronously.

#include <atomic>
#include <memory>
#include <string>

namespace relay {

class Pairing;

class Peer {
 public:
  virtual ~Peer() = default;
  // Queues one text frame; the same buffer may be shared by several peers.
  virtual void send(std::shared_ptr<const std::string> frame) = 0;
  // Queues race traffic from the partner: the same as `send`, timed for the operator.
  virtual void relay(std::shared_ptr<const std::string> frame) { send(std::move(frame)); }
  // Ends the connection; the session detaches itself from the lobby later.
  virtual void close() = 0;
  // Ends the connection once the frames already queued have gone out, so a last refusal is
  // read; nothing queued after it is sent.
  virtual void finish() { close(); }

  // A handle a partner may hold without keeping this connection alive; empty for peers that
  // only the lobby reaches (tests' recorders), whose race traffic then goes through the lobby.
  virtual std::weak_ptr<Peer> handle() { return {}; }
  // Where this connection's race traffic goes without passing the lobby (null: nowhere of its
  // own), and, without a pairing, whether that traffic stops here (a player with nobody to reach)
  // instead of going to the lobby (not yet a player, or a partner served by another instance).
  // Set by the lobby under its lock.
  virtual void link(std::shared_ptr<const Pairing> pairing, bool identified) {
    (void)pairing;
    (void)identified;
  }
  // Race traffic handed over through `pairing`, dropped if the pairing has ended by the time it
  // is written.
  virtual void relay_paired(std::shared_ptr<const Pairing> pairing,
                            std::shared_ptr<const std::string> frame);
};

// The two connections of a room while both are connected: each hands its race traffic straight
// to the other, on whichever threads they run, and the lobby's lock is never taken for it. The
// lobby ends a pairing before it tells anyone of the change (a leave, a drop, a takeover), so a
// frame written after that news would have been dropped by the lobby too.
class Pairing {
 public:
  Pairing(const Peer* a, std::weak_ptr<Peer> a_handle, const Peer* b, std::weak_ptr<Peer> b_handle)
      : _a(a), _b(b), _a_handle(std::move(a_handle)), _b_handle(std::move(b_handle)) {}

  bool live() const { return _live.load(std::memory_order_acquire); }
  void end() const { _live.store(false, std::memory_order_release); }
  bool joins(const Peer* x, const Peer* y) const {
    return (x == _a && y == _b) || (x == _b && y == _a);
  }
  // The other side, while it is still there.
  std::shared_ptr<Peer> other(const Peer* me) const {
    return (me == _a ? _b_handle : _a_handle).lock();
  }

 private:
  const Peer* _a;
  const Peer* _b;
  std::weak_ptr<Peer> _a_handle, _b_handle;
  mutable std::atomic<bool> _live{true};
};

inline void Peer::relay_paired(std::shared_ptr<const Pairing> pairing,
                               std::shared_ptr<const std::string> frame) {
  if (pairing->live()) relay(std::move(frame));
}

}  // namespace relay
