#pragma once
// What the lobby sees of a connection: a way to queue a text frame and a way to end it. Sessions
// implement it; tests implement it with a recorder. The lobby only holds a peer between `attach`
// and `detach`, and neither call ever comes back into the lobby synchronously.

#include <memory>
#include <string>

namespace relay {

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
};

}  // namespace relay
