#pragma once
// Test support for relays that share their rooms: a real redis-server listening only on a Unix
// socket in a temporary folder, and a real HAProxy on a free loopback port in front of relay
// instances, with the health checks and the retry to another instance that a front for them
// needs. Both are killed with their objects.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/game_process.h"
#include "support/relay_harness.h"

namespace relay::testing {

// A port that was free a moment ago (HAProxy needs one written in its configuration).
inline unsigned short free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  unsigned short port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// What `redis-cli` prints for a command (its words after the connection's options), with the
// last line end taken off.
inline std::string redis_cli(const std::string& where, const std::string& words) {
  std::string out;
  if (FILE* p = ::popen(("redis-cli " + where + " --raw " + words + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class RedisServer {
 public:
  explicit RedisServer(const std::filesystem::path& dir)
      : socket(stale_removed((dir / "redis.sock").string())),
        _proc("/usr/bin/redis-server", {},
              {"--port", "0", "--unixsocket", socket, "--save", "", "--appendonly", "no", "--dir",
               dir.string()}) {
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = std::filesystem::exists(socket);
  }
  // The address relays are given (`--redis`).
  std::string url() const { return "unix:" + socket; }
  std::string log() const { return _proc.all(); }
  // The value at `key` as redis-cli prints it (empty when there is none), to check what the
  // relays wrote.
  std::string get(const std::string& key) const { return redis_cli("-s " + socket, "GET " + key); }

  const std::string socket;
  bool ok = false;

 private:
  // A Redis killed before leaves its socket behind: the next one is only up once it made its own.
  static std::string stale_removed(const std::string& path) {
    std::filesystem::remove(path);
    return path;
  }

  tavro::testing::GameProcess _proc;
};

// A redis-server on a loopback TCP port (replication and Sentinel speak TCP), in a folder of its
// own; with `replica_of`, a replica of the server on that port.
class RedisNode {
 public:
  RedisNode(const std::filesystem::path& dir, unsigned short port, unsigned short replica_of = 0)
      : port(port), _proc("/usr/bin/redis-server", {}, args(dir, port, replica_of)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cli("PING") != "PONG" && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = cli("PING") == "PONG";
  }
  std::string cli(const std::string& words) const {
    return redis_cli("-h 127.0.0.1 -p " + std::to_string(port), words);
  }
  // A replica whose link to its primary is up and whose first copy is loaded.
  bool synced() const {
    const std::string info = cli("INFO replication");
    return info.find("master_link_status:up") != std::string::npos &&
           info.find("master_sync_in_progress:0") != std::string::npos;
  }
  void kill() { _proc.kill(); }
  std::string log() const { return _proc.all(); }

  const unsigned short port;
  bool ok = false;

 private:
  static std::vector<std::string> args(const std::filesystem::path& dir, unsigned short port,
                                       unsigned short replica_of) {
    std::filesystem::create_directories(dir);
    std::vector<std::string> a{"--port", std::to_string(port), "--bind", "127.0.0.1", "--save",
                               "",       "--appendonly",       "no",     "--dir",     dir.string()};
    if (replica_of) {
      a.insert(a.end(), {"--replicaof", "127.0.0.1", std::to_string(replica_of)});
    }
    return a;
  }

  tavro::testing::GameProcess _proc;
};

// One redis-sentinel watching the primary on `primary` as "tavro", quick to call it down (half a
// second) and to fail over; alone, it is its own quorum. Relays reach it as `url()`.
class RedisSentinel {
 public:
  RedisSentinel(const std::filesystem::path& dir, unsigned short port, unsigned short primary)
      : port(port), _proc("/usr/bin/redis-sentinel", {}, {config(dir, port, primary)}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cli("PING") != "PONG" && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = cli("PING") == "PONG";
  }
  std::string url() const { return "sentinel://127.0.0.1:" + std::to_string(port) + "/tavro"; }
  std::string cli(const std::string& words) const {
    return redis_cli("-h 127.0.0.1 -p " + std::to_string(port), words);
  }
  // Whether it has found the replicas of the primary it watches (it learns them from the
  // primary, so a failover before that has nowhere to go).
  bool knows_replicas(std::size_t n) const {
    const std::string r = cli("SENTINEL replicas tavro");
    std::size_t found = 0;
    for (std::size_t at = 0; (at = r.find("\nflags\nslave\n", at)) != std::string::npos; ++at)
      ++found;
    return found >= n;
  }
  // The port of the primary it names now.
  std::string primary_port() const {
    const std::string r = cli("SENTINEL get-master-addr-by-name tavro");
    return r.substr(r.find('\n') + 1);
  }
  std::string log() const { return _proc.all(); }

  const unsigned short port;
  bool ok = false;

 private:
  // Sentinel writes what it learns into its configuration: the file is its own, in `dir`.
  static std::string config(const std::filesystem::path& dir, unsigned short port,
                            unsigned short primary) {
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "sentinel.conf").string();
    std::ofstream(path) << "port " << port << "\nbind 127.0.0.1\ndir " << dir.string()
                        << "\nsentinel monitor tavro 127.0.0.1 " << primary << " 1"
                        << "\nsentinel down-after-milliseconds tavro 500"
                        << "\nsentinel failover-timeout tavro 2000\n";
    return path;
  }

  tavro::testing::GameProcess _proc;
};

// An in-process relay (`RelayHarness`) on that Redis, with a grace long enough for any case.
inline ServerOptions shared_options(const TempDir& dir, const RedisServer& redis) {
  ServerOptions o;
  o.redis = redis.url();
  o.db = dir.file("rank.db");
  o.lobby.grace = std::chrono::seconds(30);
  return o;
}

// How a test's HAProxy front differs from the plainest one.
struct FrontOptions {
  // send-proxy-v2: each connection to a relay begins with a PROXY header naming the client (the
  // relays are started with --proxy-from 127.0.0.1).
  bool proxy_header = false;
  // Each room's members to one relay by the room code in their address (consistent hashing on
  // "?room="), as packaging/haproxy.cfg does; the others go round the relays. The relays are
  // started with --by-room, so the clients come back with the code.
  bool by_room = false;
};

class HaproxyFront {
  // A free port that is not `taken` (a port just given back may well be the next one given).
  static unsigned short other_free_port(unsigned short taken) {
    unsigned short p = free_port();
    for (int i = 0; i < 100 && p == taken; ++i) p = free_port();
    return p;
  }

 public:
  HaproxyFront(const std::filesystem::path& dir, const std::vector<unsigned short>& relays,
               FrontOptions options = {})
      : port(free_port()),
        _stats_port(other_free_port(port)),
        _config((dir / "haproxy.cfg").string()) {
    std::ofstream cfg(_config);
    // As packaging/haproxy.cfg, with short checks: an instance that dies is out within a second,
    // and a connection it refuses meanwhile is tried on another one.
    cfg << "global\n  maxconn 1000\n"
           "defaults\n  mode http\n  timeout connect 1s\n  timeout client 60s\n"
           "  timeout server 60s\n  timeout tunnel 1h\n  option redispatch\n  retries 3\n"
           "frontend tavro\n  bind 127.0.0.1:"
        << port
        << "\n  default_backend relays\n"
           "backend relays\n"
        << (options.by_room ? "  balance url_param room\n  hash-type consistent\n"
                            : "  balance leastconn\n")
        << "  option httpchk GET /health\n"
           "  http-check expect status 200\n";
    for (std::size_t i = 0; i < relays.size(); ++i)
      cfg << "  server relay" << i + 1 << " 127.0.0.1:" << relays[i]
          << " check inter 300ms fall 1 rise 2" << (options.proxy_header ? " send-proxy-v2" : "")
          << "\n";
    // Where the test reads whether the checks have found every relay.
    cfg << "listen stats\n  bind 127.0.0.1:" << _stats_port
        << "\n  stats enable\n  stats uri /stats\n";
    cfg.close();
    _proc.emplace("/usr/sbin/haproxy", std::vector<std::string>{},
                  std::vector<std::string>{"-db", "-f", _config});
    // Up once it accepts, and once its checks have found every relay up (the front gives no
    // connection to an instance before that, so a test that starts sooner splits no pair).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(accepts() && relays_up() == relays.size()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = accepts() && relays_up() == relays.size();
  }
  // How many relays the front's checks find up now.
  std::size_t relays_up() const {
    const auto [status, csv] = http_get(_stats_port, "/stats;csv");
    if (status != 200) return 0;
    // One line a server: "relays,relayN,..." with its status ("UP", "DOWN", ...) as a field.
    std::size_t up = 0;
    for (std::size_t at = 0; (at = csv.find("\nrelays,relay", at)) != std::string::npos; ++at) {
      const std::size_t end = csv.find('\n', at + 1);
      if (csv.substr(at, end - at).find(",UP,") != std::string::npos) ++up;
    }
    return up;
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/ws"; }
  std::string log() const { return _proc ? _proc->all() : std::string(); }

  const unsigned short port;
  bool ok = false;

 private:
  bool accepts() const {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return up;
  }

  unsigned short _stats_port;
  std::string _config;
  std::optional<tavro::testing::GameProcess> _proc;
};

}  // namespace relay::testing
