#pragma once
// Test support: a relay server running in-process on 127.0.0.1 with a port the system chose,
// its own throwaway database, and optionally TLS; a throwaway certificate authority made with
// the openssl command; and a small synchronous WebSocket client for speaking the protocol by hand.
// The client's Beast machinery lives in relay_harness.cpp, so the many tests that include this
// header do not each compile it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server.h"

namespace relay::testing {

// A fresh folder under the system's temp folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> n{0};
    _path = std::filesystem::temp_directory_path() /
            ("tavro_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  const std::filesystem::path& path() const { return _path; }
  std::string file(const std::string& name) const { return (_path / name).string(); }

 private:
  std::filesystem::path _path;
};

// The server on its own thread, stopped and joined on destruction.
class RelayHarness {
 public:
  explicit RelayHarness(ServerOptions opt = {}) {
    // As the relay program does at start-up: a Redis killed by a test must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    opt.bind = "127.0.0.1";
    opt.port = 0;
    if (opt.db == ServerOptions{}.db) opt.db = _dir.file("rank.db");
    opt.lobby.log = false;
    _server = std::make_unique<Server>(opt);
    std::string err;
    ok = _server->start(err);
    EXPECT_TRUE(ok) << err;
    if (ok) _thread = std::thread([this] { _server->run(); });
  }
  ~RelayHarness() { stop(); }
  // The relay goes away as if it had died: every connection drops.
  void stop() {
    if (_thread.joinable()) {
      _server->stop();
      _thread.join();
    }
  }
  unsigned short port() const { return _server->port(); }
  std::string url() const { return _server->url(); }

  bool ok = false;

 private:
  TempDir _dir;
  std::unique_ptr<Server> _server;
  std::thread _thread;
};

// A CA and a server certificate for "localhost" and 127.0.0.1 signed by it, plus a second CA
// that signed nothing (a client trusting only that one must refuse the server).
struct TestPki {
  std::string ca, other_ca, cert, key;
  std::string wrong_name_cert;  // signed by `ca`, but for another host name only
  bool ok = false;

  explicit TestPki(const TempDir& dir) {
    ca = dir.file("ca.pem");
    other_ca = dir.file("other_ca.pem");
    cert = dir.file("server.pem");
    key = dir.file("server.key");
    const std::string d = dir.path().string();
    std::ofstream(d + "/ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                     "basicConstraints=critical,CA:FALSE\n"
                                     "keyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=serverAuth\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string ca_ext =
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign";
    const std::string q = " >/dev/null 2>&1";
    ok = std::system(("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + ca +
                      " -days 2 -subj /CN=Tavro-Test-CA" + ca_ext + q)
                         .c_str()) == 0 &&
         std::system(("openssl req -x509" + ec + " -keyout " + d + "/other.key -out " + other_ca +
                      " -days 2 -subj /CN=Tavro-Other-CA" + ca_ext + q)
                         .c_str()) == 0 &&
         std::system(("openssl req" + ec + " -keyout " + key + " -out " + d +
                      "/server.csr -subj /CN=localhost" + q)
                         .c_str()) == 0 &&
         std::system(("openssl x509 -req -in " + d + "/server.csr -CA " + ca + " -CAkey " + d +
                      "/ca.key -CAcreateserial -days 2 -extfile " + d + "/ext.cnf -out " + cert + q)
                         .c_str()) == 0;
    wrong_name_cert = dir.file("wrong.pem");
    std::ofstream(d + "/wrong.cnf") << "subjectAltName=DNS:elsewhere.test\n"
                                       "basicConstraints=critical,CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n";
    ok = ok && std::system(("openssl x509 -req -in " + d + "/server.csr -CA " + ca + " -CAkey " +
                            d + "/ca.key -CAcreateserial -days 2 -extfile " + d +
                            "/wrong.cnf -out " + wrong_name_cert + q)
                               .c_str()) == 0;
  }
};

// A blocking WebSocket client with a receive timeout, so a test that waits for a message that
// never comes fails instead of hanging.
class WsClient {
 public:
  WsClient();
  ~WsClient();
  // From `from` (a loopback address such as 127.0.0.2) when given, as a client elsewhere would.
  bool connect(unsigned short port, const std::string& target = "/ws",
               const std::string& from = "");
  bool send(const std::string& text, bool binary = false);
  bool send(const nlohmann::json& m) { return send(m.dump()); }
  // The next frame as text; nullopt when the connection ended or nothing came in time.
  std::optional<std::string> recv_raw();
  std::optional<nlohmann::json> recv() {
    auto s = recv_raw();
    if (!s) return std::nullopt;
    return nlohmann::json::parse(*s, nullptr, false);
  }
  // How long a wait for one message of a kind (or a fence) may take in all, whatever else comes
  // meanwhile: bounded in time, not in messages, since a stream of race frames may fill the way.
  static constexpr std::chrono::seconds WAIT_LIMIT{20};
  // Reads until a message of type `t`; null json when none comes.
  nlohmann::json recv_type(const std::string& t) {
    for (const auto end = std::chrono::steady_clock::now() + WAIT_LIMIT;
         std::chrono::steady_clock::now() < end;) {
      auto m = recv();
      if (!m) return {};
      if (m->is_object() && m->value("t", "") == t) return *m;
    }
    return {};
  }
  // Sends hello and returns the "joined" answer.
  nlohmann::json hello(const std::string& name, const std::string& token = "") {
    send(nlohmann::json{{"t", "hello"}, {"name", name}, {"token", token}});
    return recv_type("joined");
  }
  // A ping with a fresh value and everything that came before its pong: once this returns, the
  // server has handled every frame sent earlier.
  std::vector<nlohmann::json> fence() {
    const int c = ++_fence;
    send(nlohmann::json{{"t", "ping"}, {"c", c}});
    std::vector<nlohmann::json> before;
    for (const auto end = std::chrono::steady_clock::now() + WAIT_LIMIT;
         std::chrono::steady_clock::now() < end;) {
      auto m = recv();
      if (!m) break;
      if (m->is_object() && m->value("t", "") == "pong" && m->value("c", -1) == c) return before;
      before.push_back(*m);
    }
    ADD_FAILURE() << "no pong";
    return before;
  }
  // This client makes a room and `guest` joins it by its code, both on one relay. Once this
  // returns both are in it and this client has heard everything up to the join; the code.
  std::string pair_with(WsClient& guest) {
    send(nlohmann::json{{"t", "create"}});
    const std::string code = recv_type("room")["room"].value("code", "");
    guest.send(nlohmann::json{{"t", "join"}, {"code", code}});
    guest.recv_type("room");
    fence();
    return code;
  }
  // Asks for the ranking until `route` has at least `rows` rows (reports are replayed on a
  // worker, so their rows come a moment after the report), for about two seconds at most; the
  // last reply's rows of that route.
  nlohmann::json rank_until(int route, std::size_t rows) {
    nlohmann::json got;
    for (int i = 0; i < 200; ++i) {
      send(nlohmann::json{{"t", "rank"}});
      got = recv_type("rank")["data"][std::to_string(route)];
      if (got.size() >= rows) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  }
  bool is_open() const;
  // The code of the close frame the server sent, once a read has ended with it; 0 before.
  int close_code() const;

 private:
  struct Socket;
  std::unique_ptr<Socket> _s;
  int _fence = 1000000;
};

// One HTTP GET over a fresh connection (from `from`, when given): status and body; {0, ""} when
// it fails.
std::pair<int, std::string> http_get(unsigned short port, const std::string& target,
                                     const std::string& from = "");

}  // namespace relay::testing
