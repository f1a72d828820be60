#include "listener.h"

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <functional>

#include "metrics.h"
#include "proxy_header.h"
#include "tls_config.h"

namespace relay {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The first bytes of a connection from a trusted front: its PROXY header, read whole (and not a
// byte more, so the client's own request begins where it ends) before `then` gets the socket
// and the client's address. The front's address may also speak for itself (an operator's check
// of /health from that machine): bytes that do not begin the header's signature, looked at
// without taking them, leave the connection as it came. A header that does not come whole in
// time, or is none after its signature, closes it.
class ProxyRead : public std::enable_shared_from_this<ProxyRead> {
 public:
  using Then =
      std::function<void(tcp::socket, const std::string& address, const std::string& remote)>;
  ProxyRead(tcp::socket socket, std::string address, std::string remote, Then then)
      : _socket(std::move(socket)),
        _timer(_socket.get_executor()),
        _again(_socket.get_executor()),
        _address(std::move(address)),
        _remote(std::move(remote)),
        _then(std::move(then)) {}

  void start(std::chrono::milliseconds limit) {
    _timer.expires_after(limit);
    _timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return;
      boost::system::error_code ignored;
      self->_again.cancel();
      self->_socket.close(ignored);
    });
    _look();
  }

 private:
  void _look() {
    _socket.async_wait(tcp::socket::wait_read,
                       [self = shared_from_this()](boost::system::error_code ec) {
                         if (ec) return self->_give_up();
                         self->_on_readable();
                       });
  }
  void _on_readable() {
    boost::system::error_code ec;
    const std::size_t n = _socket.receive(asio::buffer(_bytes.data(), PROXY_HEADER_START),
                                          tcp::socket::message_peek, ec);
    if (ec || n == 0) return _give_up();
    if (!proxy_header_begins(_bytes.data(), n)) {
      _timer.cancel();
      return _then(std::move(_socket), _address, _remote);
    }
    if (n < PROXY_HEADER_START) {
      // The rest of its start is on its way: looked at again in a moment, not spun on.
      _again.expires_after(std::chrono::milliseconds(5));
      _again.async_wait([self = shared_from_this()](boost::system::error_code wec) {
        if (!wec) self->_look();
      });
      return;
    }
    const std::size_t length = proxy_header_length(_bytes.data());
    if (length == 0) return _give_up();
    asio::async_read(
        _socket, asio::buffer(_bytes.data(), length),
        [self = shared_from_this(), length](boost::system::error_code rec, std::size_t) {
          self->_on_header(rec, length);
        });
  }
  void _on_header(boost::system::error_code ec, std::size_t length) {
    const ProxyHeader h = ec ? ProxyHeader{} : read_proxy_header(_bytes.data(), length);
    if (h.kind == ProxyHeader::Kind::Bad) return _give_up();
    _timer.cancel();
    if (h.kind == ProxyHeader::Kind::Local) return _then(std::move(_socket), _address, _remote);
    _then(std::move(_socket), h.address, h.address + ":" + std::to_string(h.port));
  }
  void _give_up() {
    _timer.cancel();
    _again.cancel();
    boost::system::error_code ignored;
    _socket.close(ignored);
  }

  tcp::socket _socket;
  asio::steady_timer _timer, _again;
  std::array<std::uint8_t, PROXY_HEADER_MAX> _bytes{};
  std::string _address, _remote;
  Then _then;
};

// The address as `--proxy-from` names it: an IPv4 client of a dual-stack socket shows as
// "::ffff:a.b.c.d", which is "a.b.c.d".
std::string plain(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

}  // namespace

Listener::Listener(asio::io_context& ioc, const TlsConfig* tls, const Services& services,
                   std::vector<asio::io_context*> homes, std::vector<std::string> proxy_from)
    : _ioc(ioc),
      _homes(std::move(homes)),
      _tls(tls),
      _sv(services),
      _proxy_from(std::move(proxy_from)),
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
  if (!opt_ec &&
      std::find(_proxy_from.begin(), _proxy_from.end(), plain(ep.address())) != _proxy_from.end()) {
    // Admitted once the front has said whose connection it is, on the connection's own loop.
    std::make_shared<ProxyRead>(
        std::move(socket), address, remote,
        [self = shared_from_this()](tcp::socket s, const std::string& a, const std::string& r) {
          self->_admit(std::move(s), a, r);
        })
        ->start(_sv.limits.handshake);
    return _accept();
  }
  _admit(std::move(socket), address, remote);
  _accept();
}

void Listener::_admit(tcp::socket socket, const std::string& address, const std::string& remote) {
  Admission::Ticket ticket;
  const auto verdict = _sv.admission.admit(address, ticket);
  if (verdict != Admission::Verdict::Admitted) {
    _sv.metrics.refused(verdict == Admission::Verdict::Full ? Refusal::Connections
                                                            : Refusal::AddressConnections);
    boost::system::error_code ignored;
    socket.close(ignored);
    return;
  }
  boost::system::error_code opt_ec;
  socket.set_option(tcp::no_delay(true), opt_ec);
  serve_connection(std::move(socket), _tls ? _tls->current() : nullptr, _sv, std::move(ticket),
                   remote);
}

}  // namespace relay
