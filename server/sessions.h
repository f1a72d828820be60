#pragma once
// The life of one accepted connection: optional TLS, one HTTP request, then either the health
// page, a 404, or a WebSocket session that feeds the lobby frame by frame. All of the Beast and
// TLS machinery lives in sessions.cpp, behind this one call, so that only that file pays for
// compiling it.

#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "session_limits.h"

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

namespace relay {

class Switchboard;

// Takes over `socket`; `tls` is null for plain WebSocket. The session keeps itself alive through
// its pending operations.
void serve_connection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls,
                      Switchboard& lobby, const Limits& limits, std::string remote);

}  // namespace relay
