#pragma once
// Accepts TCP connections and gives each one an `HttpSession`, over TLS when the server has a
// certificate. A failed accept (out of file descriptors, say) pauses accepting briefly instead of
// spinning; connections beyond the limit are closed at once.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>

#include "session_limits.h"

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

namespace relay {

class Switchboard;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // `tls` is null for plain WebSocket.
  Listener(boost::asio::io_context& ioc, boost::asio::ssl::context* tls, Switchboard& lobby,
           const Limits& limits);

  // Binds and listens; false with `error` set when the address cannot be used.
  bool open(const std::string& address, unsigned short port, std::string& error);
  void start();
  void stop();
  unsigned short port() const { return _port; }

 private:
  void _accept();
  void _on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& _ioc;
  boost::asio::ssl::context* _tls;
  Switchboard& _lobby;
  const Limits& _limits;
  boost::asio::ip::tcp::acceptor _acceptor;
  boost::asio::steady_timer _pause;
  unsigned short _port = 0;
};

}  // namespace relay
