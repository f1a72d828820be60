#include "server.h"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "listener.h"

namespace relay {

namespace asio = boost::asio;

Server::Server(ServerOptions options) : _opt(std::move(options)) {}

Server::~Server() {
  if (_lobby) _lobby->shutdown();
  _listener.reset();
  _sweep.reset();
  _ioc.reset();  // frees every session while the lobby still exists
}

bool Server::start(std::string& error) {
  if (_opt.tls_cert.empty() != _opt.tls_key.empty()) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  _store = RankStore::open(_opt.db, error);
  if (!_store) return false;
  _lobby = std::make_unique<Lobby>(_store.get(), _opt.lobby);
  if (!_opt.tls_cert.empty()) {
    try {
      _tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      _tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
      _tls->use_certificate_chain_file(_opt.tls_cert);
      _tls->use_private_key_file(_opt.tls_key, asio::ssl::context::pem);
    } catch (const boost::system::system_error& e) {
      error = "cannot load the TLS certificate or key: " + std::string(e.what());
      return false;
    }
  }
  _ioc = std::make_unique<asio::io_context>(1);
  _listener = std::make_shared<Listener>(*_ioc, _tls.get(), *_lobby, _opt.limits);
  if (!_listener->open(_opt.bind, _opt.port, error)) return false;
  _listener->start();
  _sweep = std::make_unique<asio::steady_timer>(*_ioc);
  _schedule_sweep();
  return true;
}

void Server::_schedule_sweep() {
  // Often enough that a short grace (in tests) ends close to its time, at most once a second.
  auto every = std::clamp(_opt.lobby.grace / 4, std::chrono::milliseconds(20),
                          std::chrono::milliseconds(1000));
  _sweep->expires_after(every);
  _sweep->async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    _lobby->sweep();
    _schedule_sweep();
  });
}

void Server::run() {
  if (_ioc) _ioc->run();
}

void Server::stop() {
  if (!_ioc) return;
  asio::post(*_ioc, [this] {
    _listener->stop();
    _sweep->cancel();
    _lobby->shutdown();
    _ioc->stop();
  });
}

unsigned short Server::port() const {
  return _listener ? _listener->port() : 0;
}

std::string Server::url() const {
  std::string host = _opt.bind;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(_tls ? "wss://" : "ws://") + host + ":" + std::to_string(port()) + "/ws";
}

}  // namespace relay
