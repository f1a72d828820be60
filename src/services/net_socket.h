#pragma once
// One WebSocket connection of the client, as the game's frame loop sees it: a ready state
// (connecting, open, closing, closed), a queue of received text frames, and a send that either
// queues the text or refuses it. Everything underneath (resolving, connecting, the TLS and
// WebSocket handshakes, reading and writing) is asynchronous on the caller's io_context and only
// moves when that context is polled, so nothing here ever blocks the frame.
//
// Incoming messages are limited to 256 KiB, and at most 512 KiB of them wait to be taken (the
// socket reads no further until they are); at most 64 KiB may wait to go out, with one write in
// flight. The socket object lives on through its pending operations after its owner drops it.
// An open connection that hears nothing for `silence` (it sends a WebSocket ping halfway) is
// taken as dead and closed: a peer that vanished without a word (a phone changing networks)
// would otherwise look open for as long as TCP keeps retrying.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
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

  // Starts connecting to `url`; nullptr when the attempt cannot even start. `tls` (a client
  // context that verifies peers) is needed for wss:// URLs and must outlive the socket.
  static std::shared_ptr<NetSocket> open(boost::asio::io_context& ioc, const WsUrl& url,
                                         boost::asio::ssl::context* tls,
                                         std::chrono::milliseconds silence);
  virtual ~NetSocket() = default;

  virtual Ready ready() const = 0;
  // Queues one text frame; false (and nothing sent) when not open or the outgoing buffer is full.
  virtual bool send(std::string text) = 0;
  // The oldest received frame not yet taken.
  virtual std::optional<std::string> take() = 0;
  // Starts closing; the state goes through Closing to Closed.
  virtual void close() = 0;
};

}  // namespace tavro
