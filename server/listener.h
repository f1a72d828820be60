#pragma once
// Accepts TCP connections and gives each one an `HttpSession`, over TLS when the server has a
// certificate. A failed accept (out of file descriptors, say) pauses accepting briefly instead of
// spinning; connections the admission refuses (total or per-address cap) are closed at once.
//
// A connection from a front the relay trusts (`proxy_from`: HAProxy with `send-proxy-v2`) starts
// with a PROXY header naming the client (`proxy_header.h`): it is read first, within the
// handshake limit, and the connection is admitted, capped and logged as the client's.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <memory>
#include <string>
#include <vector>

#include "sessions.h"

namespace relay {

class TlsConfig;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // `tls` is null for plain WebSocket. Accepts on `ioc`; the connections are spread over `homes`
  // in turn (one event loop per I/O thread), or all kept on `ioc` when it is empty.
  Listener(boost::asio::io_context& ioc, const TlsConfig* tls, const Services& services,
           std::vector<boost::asio::io_context*> homes = {},
           std::vector<std::string> proxy_from = {});

  // Binds and listens; false with `error` set when the address cannot be used.
  bool open(const std::string& address, unsigned short port, std::string& error);
  void start();
  // From any thread.
  void stop();
  unsigned short port() const { return _port; }

 private:
  void _accept();
  void _on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);
  // Admits the connection as coming from `address` ("HOST:PORT" in `remote`) and serves it.
  // Runs on the connection's own loop; touches nothing of the listener but what is shared.
  void _admit(boost::asio::ip::tcp::socket socket, const std::string& address,
              const std::string& remote);

  boost::asio::io_context& _ioc;
  std::vector<boost::asio::io_context*> _homes;
  std::size_t _next_home = 0;
  const TlsConfig* _tls;
  const Services& _sv;
  const std::vector<std::string> _proxy_from;
  boost::asio::strand<boost::asio::io_context::executor_type> _strand;
  boost::asio::ip::tcp::acceptor _acceptor;
  boost::asio::steady_timer _pause;
  unsigned short _port = 0;
};

}  // namespace relay
