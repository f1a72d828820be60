#pragma once
// The life of one accepted connection: optional TLS, one HTTP request, then either the health
// page, the metrics page, a 404, or a WebSocket session that feeds the lobby frame by frame. All
// of the Beast and TLS machinery lives in sessions.cpp, behind this one call, so that only that
// file pays for compiling it.

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "admission.h"
#include "session_limits.h"

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

namespace relay {

class Switchboard;
class Metrics;

// What every connection shares; all of it outlives the connections.
struct Services {
  Switchboard& lobby;
  const Limits& limits;
  Metrics& metrics;
  Admission& admission;
};

// Takes over `socket` and its admission ticket; `tls` is null for plain WebSocket. The session
// keeps itself alive through its pending operations.
void serve_connection(boost::asio::ip::tcp::socket socket,
                      std::shared_ptr<boost::asio::ssl::context> tls, const Services& services,
                      Admission::Ticket ticket, std::string remote);

}  // namespace relay
