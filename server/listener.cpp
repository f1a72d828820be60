#include "listener.h"

#include "sessions.h"
#include "switchboard.h"

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context& ioc, asio::ssl::context* tls, Switchboard& lobby,
                   const Limits& limits)
    : _ioc(ioc), _tls(tls), _lobby(lobby), _limits(limits), _acceptor(ioc), _pause(ioc) {}

bool Listener::open(const std::string& address, unsigned short port, std::string& error) {
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) {
    error = "invalid bind address '" + address + "'";
    return false;
  }
  tcp::endpoint ep(ip, port);
  _acceptor.open(ep.protocol(), ec);
  if (!ec) _acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) _acceptor.bind(ep, ec);
  if (!ec) _acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) {
    _port = _acceptor.local_endpoint(ec).port();
    if (!ec) return true;
  }
  error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
  return false;
}

void Listener::start() {
  _accept();
}

void Listener::stop() {
  boost::system::error_code ec;
  _acceptor.close(ec);
  _pause.cancel();
}

void Listener::_accept() {
  _acceptor.async_accept(
      _ioc, [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
        self->_on_accept(ec, std::move(socket));
      });
}

void Listener::_on_accept(boost::system::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || !_acceptor.is_open()) return;
  if (ec) {
    _pause.expires_after(std::chrono::milliseconds(100));
    _pause.async_wait([self = shared_from_this()](boost::system::error_code wec) {
      if (!wec) self->_accept();
    });
    return;
  }
  if (_lobby.connection_count() >= _limits.max_connections) {
    boost::system::error_code ignored;
    socket.close(ignored);
    return _accept();
  }
  boost::system::error_code opt_ec;
  socket.set_option(tcp::no_delay(true), opt_ec);
  std::string remote;
  auto ep = socket.remote_endpoint(opt_ec);
  if (!opt_ec) remote = ep.address().to_string() + ":" + std::to_string(ep.port());
  serve_connection(std::move(socket), _tls, _lobby, _limits, std::move(remote));
  _accept();
}

}  // namespace relay
