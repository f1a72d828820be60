#pragma once
// The relay server as one object: the ranking store and its writer thread, the lobby, the listener
// and the I/O threads that run them (an event loop each, run by that thread alone, the
// connections spread over them; the lobby behind one mutex that race traffic between paired
// members never takes).
// `start` opens everything and reports what failed; `run` serves until `stop`, which any thread (or
// a signal handler's callback) may call: every client is sent a close frame saying the server is
// going away, and given a moment to answer it, before `run` returns. Tests run it in-process on
// port 0 and read the chosen port back. A program that runs it ignores SIGPIPE first, as the
// relay's `main` does: with `--redis` the store's library writes with write(2).

#include <memory>
#include <string>
#include <vector>

#include "lobby_options.h"
#include "log.h"
#include "session_limits.h"

namespace relay {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  unsigned short port = 8787;
  std::string db = "tavro-relay.db";
  std::string ranking;  // --ranking: a postgresql:// URL (or an SQLite file) used instead of `db`
  // --redis: rooms in Redis, shared with every instance started on it (empty: in `db`).
  std::string redis;
  std::string tls_cert;  // both set, or neither
  std::string tls_key;
  std::string web_dir;  // --web: a folder of files (the game's page) served over plain GET
  // --proxy-from: the fronts whose connections begin with a PROXY v2 header naming the client,
  // whose address then stands for the connection (caps, log).
  std::vector<std::string> proxy_from;
  LobbyOptions lobby;
  Limits limits;
  LogFormat log_format = LogFormat::Text;  // applied by the program, for the whole process
  std::size_t threads = 0;                 // I/O threads; 0 for one per core
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool start(std::string& error);
  // Serves on the calling thread and `threads() - 1` more until `stop`.
  void run();
  std::size_t threads() const;
  void stop();
  // Reads the TLS certificate and key again for the connections that come next; false with
  // `error` set (and the old certificate kept) when they cannot be used.
  bool reload_tls(std::string& error);

  unsigned short port() const;
  // The WebSocket URL clients use, e.g. "ws://127.0.0.1:8787/ws".
  std::string url() const;

 private:
  // The store, the lobby and the network parts, kept out of this header so that what includes
  // it (the program, its option parser, tests) compiles without Asio or the lobby.
  struct Parts;
  void _schedule_sweep();
  void _drain(int rounds_left);

  ServerOptions _opt;
  std::unique_ptr<Parts> _p;
  bool _stopping = false;  // touched on the server's thread only
};

}  // namespace relay
