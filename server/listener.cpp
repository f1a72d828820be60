#include "listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "metrics.h"
#include "tls_config.h"

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context& ioc, const TlsConfig* tls, const Services& services,
                   std::vector<asio::io_context*> homes)
    : _ioc(ioc),
      _homes(std::move(homes)),
      _tls(tls),
      _sv(services),
      _strand(asio::make_strand(ioc)),
      _acceptor(_strand),
      _pause(_strand) {}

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
  asio::post(_strand, [self = shared_from_this()] {
    boost::system::error_code ec;
    self->_acceptor.close(ec);
    self->_pause.cancel();
  });
}

void Listener::_accept() {
  // Connections are dealt round the loops. Each loop is run by exactly one thread, so a
  // connection's handlers never run at once without a strand of their own, and work handed to
  // a session from its own loop runs at once instead of being queued through a strand.
  asio::io_context& home = _homes.empty() ? _ioc : *_homes[_next_home++ % _homes.size()];
  _acceptor.async_accept(
      home, [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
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
  boost::system::error_code opt_ec;
  std::string address, remote;
  auto ep = socket.remote_endpoint(opt_ec);
  if (!opt_ec) {
    address = ep.address().to_string();
    remote = address + ":" + std::to_string(ep.port());
  }
  Admission::Ticket ticket;
  const auto verdict = _sv.admission.admit(address, ticket);
  if (verdict != Admission::Verdict::Admitted) {
    _sv.metrics.refused(verdict == Admission::Verdict::Full ? Refusal::Connections
                                                            : Refusal::AddressConnections);
    boost::system::error_code ignored;
    socket.close(ignored);
    return _accept();
  }
  socket.set_option(tcp::no_delay(true), opt_ec);
  serve_connection(std::move(socket), _tls ? _tls->current() : nullptr, _sv, std::move(ticket),
                   std::move(remote));
  _accept();
}

}  // namespace relay
