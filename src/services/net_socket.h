#pragma once
// One WebSocket connection of the client, as the game's frame loop sees it: a ready state
// (connecting, open, closing, closed), a queue of received text frames, and a send that either
// queues the text or refuses it. Everything underneath (resolving, connecting, the TLS and
// WebSocket handshakes, reading and writing) is asynchronous and only moves when the NetLink that
// opened it is polled, so nothing here ever blocks the frame. The desktop build speaks through
// Asio and Beast (net_socket.cpp), the page through the browser's own WebSocket
// (net_socket_browser.cpp); the game sees only this header.
//
// Incoming messages are limited to 256 KiB, and at most 512 KiB of them wait to be taken (the
// socket reads no further until they are); at most 64 KiB may wait to go out, with one write in
// flight. The socket object lives on through its pending operations after its owner drops it.
// An open connection that hears nothing for `silence` (it sends a WebSocket ping halfway) is
// taken as dead and closed: a peer that vanished without a word (a phone changing networks)
// would otherwise look open for as long as TCP keeps retrying.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "services/ws_url.h"

namespace tavro {

class NetSocket {
 public:
  enum class Ready { Connecting, Open, Closing, Closed };
  static constexpr std::size_t IN_LIMIT = 262144;
  static constexpr std::size_t OUT_LIMIT = 65536;
  // Received frames waiting to be taken, in bytes: past it the socket stops reading until the
  // game has taken some, so a sender faster than the frame loop fills its own TCP buffers and
  // never our memory.
  static constexpr std::size_t IN_QUEUE_LIMIT = 2 * IN_LIMIT;

  virtual ~NetSocket() = default;

  virtual Ready ready() const = 0;
  // Queues one text frame; false (and nothing sent) when not open or the outgoing buffer is full.
  virtual bool send(std::string text) = 0;
  // The oldest received frame not yet taken.
  virtual std::optional<std::string> take() = 0;
  // Starts closing; the state goes through Closing to Closed.
  virtual void close() = 0;
};

// What opens the sockets and moves them: the event loop (and on the desktop the TLS context,
// made on the first wss:// connection, trusting `ca_file` besides the system's CAs).
class NetLink {
 public:
  static std::unique_ptr<NetLink> make(std::string ca_file);
  virtual ~NetLink() = default;

  // Starts connecting to `url`; nullptr when the attempt cannot even start.
  virtual std::shared_ptr<NetSocket> open(const WsUrl& url, std::chrono::milliseconds silence) = 0;
  // Runs what is ready without waiting; once a frame.
  virtual void poll() = 0;
};

}  // namespace tavro
