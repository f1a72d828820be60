/*
 * Takes WebSocket connections on a loopback port and runs the caller's script against each one
 * with blocking calls. One thread accepts and numbers them, and gives each a session thread that
 * does the handshake, runs the script and drops the socket. The destructor ends accepting first,
 * then waits for the sessions.
 */
#include "support/hostile_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <list>
#include <mutex>
#include <thread>

namespace hostile {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

bool Peer::read_until(const std::string& t) {
  for (;;) {
    auto m = read();
    if (!m) return false;
    if (m->is_object() && m->value("t", std::string()) == t) return true;
  }
}

namespace {

class WsPeer : public Peer {
 public:
  explicit WsPeer(tcp::socket s) : _ws(std::move(s)) {}
  bool accept() {
    beast::error_code ec;
    _ws.read_message_max(1 << 20);
    _ws.accept(ec);
    return !ec;
  }
  std::optional<nlohmann::json> read() override {
    beast::flat_buffer buf;
    beast::error_code ec;
    _ws.read(buf, ec);
    if (ec) return std::nullopt;
    // The `false` turns parse exceptions off: bad text comes back discarded and becomes `{}`, so
    // `read_until` passes over it instead of taking it for a lost connection.
    auto j = nlohmann::json::parse(beast::buffers_to_string(buf.cdata()), nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
  }
  bool send(const std::string& text) override {
    beast::error_code ec;
    _ws.text(true);
    _ws.write(asio::buffer(text), ec);
    return !ec;
  }
  void close() override {
    beast::error_code ec;
    // Drops TCP without a WebSocket close frame. Errors go to `ec`, so the session's own close
    // after a script's does not throw.
    _ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    _ws.next_layer().close(ec);
  }

 private:
  websocket::stream<tcp::socket> _ws;
};

}  // namespace

struct Server::Impl {
  Script script;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::thread accept_thread;
  std::mutex mu;
  std::list<std::thread> sessions;
  std::mutex failure_mu;
  std::string failure;
  std::atomic<bool> stopping{false};
};

Server::Server(Script script) : _impl(std::make_unique<Impl>()) {
  _impl->script = std::move(script);
  _impl->accept_thread = std::thread([this] {
    Impl& im = *_impl;
    for (;;) {
      beast::error_code ec;
      tcp::socket s(im.ioc);
      im.acceptor.accept(s, ec);
      if (ec || im.stopping) return;
      const int n = connections++;
      std::lock_guard lock(im.mu);
      im.sessions.emplace_back([this, n, sock = std::move(s)]() mutable {
        WsPeer peer(std::move(sock));
        // A failed handshake uses up its number but runs no script.
        if (peer.accept()) _impl->script(peer, n);
        peer.close();
      });
    }
  });
}

Server::~Server() {
  // Set before the waking connection: otherwise the accept loop would take it for a client and
  // block again, and the join would hang.
  _impl->stopping = true;
  {
    // Wakes the blocking accept with a connection of our own.
    beast::error_code ec;
    tcp::socket s(_impl->ioc);
    s.connect(_impl->acceptor.local_endpoint(), ec);
    _impl->accept_thread.join();
  }
  std::lock_guard lock(_impl->mu);
  // The accept thread has ended, so the list cannot grow; each join lasts until that session's
  // script returns.
  for (auto& t : _impl->sessions) t.join();
}

int Server::port() const {
  return _impl->acceptor.local_endpoint().port();
}

void Server::fail(const std::string& why) {
  std::lock_guard lock(_impl->failure_mu);
  // The first reason stays; later ones are dropped.
  if (_impl->failure.empty()) _impl->failure = why;
}

std::string Server::failure() const {
  std::lock_guard lock(_impl->failure_mu);
  return _impl->failure;
}

}  // namespace hostile
