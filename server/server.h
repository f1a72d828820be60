#pragma once
// The relay server as one object: the ranking store, the lobby, the listener and the one thread
// that runs them. `start` opens everything and reports what failed; `run` serves until `stop`,
// which any thread (or a signal handler's callback) may call. Tests run it in-process on port 0
// and read the chosen port back.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "lobby.h"
#include "rank_store.h"
#include "session_limits.h"

namespace relay {

class Listener;

struct ServerOptions {
  std::string bind = "127.0.0.1";
  unsigned short port = 8787;
  std::string db = "tavro-relay.db";
  std::string tls_cert;  // both set, or neither
  std::string tls_key;
  LobbyOptions lobby;
  Limits limits;
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool start(std::string& error);
  // Serves on the calling thread until `stop`.
  void run();
  void stop();

  unsigned short port() const;
  // The WebSocket URL clients use, e.g. "ws://127.0.0.1:8787/ws".
  std::string url() const;

 private:
  void _schedule_sweep();

  ServerOptions _opt;
  std::unique_ptr<RankStore> _store;
  std::unique_ptr<Lobby> _lobby;
  std::unique_ptr<boost::asio::ssl::context> _tls;
  // Declared last so its handlers, which hold sessions, go before the lobby they point into.
  std::unique_ptr<boost::asio::io_context> _ioc;
  std::unique_ptr<boost::asio::steady_timer> _sweep;
  std::shared_ptr<Listener> _listener;
};

}  // namespace relay
