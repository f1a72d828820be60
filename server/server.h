#pragma once
// The relay server as one object: the ranking store, the lobby, the listener and the one thread
// that runs them. `start` opens everything and reports what failed; `run` serves until `stop`,
// which any thread (or a signal handler's callback) may call. Tests run it in-process on port 0
// and read the chosen port back.

#include <memory>
#include <string>

#include "lobby_options.h"
#include "session_limits.h"

namespace relay {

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
  // The store, the lobby and the network parts, kept out of this header so that what includes
  // it (the program, its option parser, tests) compiles without Asio or the lobby.
  struct Parts;
  void _schedule_sweep();

  ServerOptions _opt;
  std::unique_ptr<Parts> _p;
};

}  // namespace relay
