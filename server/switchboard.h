#pragma once
// What a connection's session sees of the lobby: it attaches itself, hands over each text frame
// and detaches at the end; the listener and the health page read two counts. The sessions (all
// the WebSocket and TLS machinery) are built against this alone, so a change to the lobby never
// recompiles them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/refusal_code.h"

namespace relay {

class Peer;

class Switchboard {
 public:
  using ConnId = std::uint64_t;

  virtual ~Switchboard() = default;
  // A new connection; its peer must stay valid until `detach`.
  virtual ConnId attach(Peer* peer, const std::string& remote = {}) = 0;
  virtual void detach(ConnId conn) = 0;
  // One text frame from a connection.
  virtual void handle(ConnId conn, std::string_view frame) = 0;
  // A frame the session already found to be race traffic (`is_relay_frame`): scanned and copied
  // once, outside any lock, and shared by every recipient.
  virtual void relay(ConnId conn, std::shared_ptr<const std::string> frame) {
    handle(conn, *frame);
  }
  // Refuses a frame the session could not accept (binary, oversized) for the reason given.
  virtual void refuse(ConnId conn, tavro::protocol::RefusalCode why) = 0;
  virtual std::size_t room_count() const = 0;
  virtual std::size_t connection_count() const = 0;
  virtual std::size_t player_count() const = 0;
  // Reported races ranked after their replay, and refused.
  virtual std::size_t reports_ranked() const { return 0; }
  virtual std::size_t reports_refused() const { return 0; }
};

}  // namespace relay
