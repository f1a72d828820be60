#include "server.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "listener.h"
#include "lobby.h"
#include "rank_store.h"
#include "verify.h"

namespace relay {

namespace asio = boost::asio;

struct Server::Parts {
  std::unique_ptr<RankStore> store;
  std::unique_ptr<Lobby> lobby;
  std::unique_ptr<asio::ssl::context> tls;
  // Declared after the lobby so its handlers, which hold sessions, go before the lobby they point
  // into.
  std::unique_ptr<asio::io_context> ioc;
  std::unique_ptr<asio::steady_timer> sweep;
  std::shared_ptr<Listener> listener;
  // Replays reported races off the connections' thread; posts its verdicts onto `ioc`.
  std::unique_ptr<VerifyPool> verify;
};

Server::Server(ServerOptions options) : _opt(std::move(options)), _p(std::make_unique<Parts>()) {}

Server::~Server() {
  _p->verify.reset();  // no verdict is posted once the context goes
  if (_p->lobby) _p->lobby->shutdown();
  _p->listener.reset();
  _p->sweep.reset();
  _p->ioc.reset();  // frees every session while the lobby still exists
}

bool Server::start(std::string& error) {
  if (_opt.tls_cert.empty() != _opt.tls_key.empty()) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  _p->store = RankStore::open(_opt.db, error);
  if (!_p->store) return false;
  _p->lobby = std::make_unique<Lobby>(_p->store.get(), _opt.lobby);
  if (!_opt.tls_cert.empty()) {
    try {
      _p->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      _p->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
      _p->tls->use_certificate_chain_file(_opt.tls_cert);
      _p->tls->use_private_key_file(_opt.tls_key, asio::ssl::context::pem);
    } catch (const boost::system::system_error& e) {
      error = "cannot load the TLS certificate or key: " + std::string(e.what());
      return false;
    }
  }
  _p->ioc = std::make_unique<asio::io_context>(1);
  asio::io_context* ioc = _p->ioc.get();
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  _p->verify = std::make_unique<VerifyPool>(
      static_cast<int>(std::min(4u, cores / 2)),
      [ioc](std::function<void()> f) { asio::post(*ioc, std::move(f)); });
  _p->lobby->set_verifier(
      [pool = _p->verify.get()](VerifyJob job, std::function<void(Verdict)> done) {
        pool->submit(std::move(job), std::move(done));
      });
  _p->listener = std::make_shared<Listener>(*_p->ioc, _p->tls.get(), *_p->lobby, _opt.limits);
  if (!_p->listener->open(_opt.bind, _opt.port, error)) return false;
  _p->listener->start();
  _p->sweep = std::make_unique<asio::steady_timer>(*_p->ioc);
  _schedule_sweep();
  return true;
}

void Server::_schedule_sweep() {
  // Often enough that a short grace (in tests) ends close to its time, at most once a second.
  auto every = std::clamp(_opt.lobby.grace / 4, std::chrono::milliseconds(20),
                          std::chrono::milliseconds(1000));
  _p->sweep->expires_after(every);
  _p->sweep->async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    _p->lobby->sweep();
    _schedule_sweep();
  });
}

void Server::run() {
  if (_p->ioc) _p->ioc->run();
}

void Server::stop() {
  if (!_p->ioc) return;
  asio::post(*_p->ioc, [this] {
    _p->listener->stop();
    _p->sweep->cancel();
    _p->lobby->shutdown();
    _p->ioc->stop();
  });
}

unsigned short Server::port() const {
  return _p->listener ? _p->listener->port() : 0;
}

std::string Server::url() const {
  std::string host = _opt.bind;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(_p->tls ? "wss://" : "ws://") + host + ":" + std::to_string(port()) + "/ws";
}

}  // namespace relay
