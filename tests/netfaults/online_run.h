#pragma once
// Test support for the fault scenarios: two copies of the game program in a room of their own,
// each behind its own FaultProxy, against a real relay (or two instances behind HAProxy sharing
// Redis and PostgreSQL); what they print is read back as the lines a player would notice, and
// the figures of a case are printed as "[figure] ..." lines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_proxy.h"
#include "support/game_process.h"
#include "support/postgres_cluster.h"
#include "support/relay_harness.h"
#include "support/relay_process.h"
#include "support/settle.h"
#include "support/shared_rooms.h"

namespace tavro::netfaults {

using namespace std::chrono_literals;
using nlohmann::json;
using relay::testing::HaproxyFront;
using relay::testing::PostgresCluster;
using relay::testing::RedisServer;
using relay::testing::RelayProcess;
using relay::testing::TempDir;
using relay::testing::WsClient;
using testing::FaultProxy;
using testing::GameProcess;
using testing::settle;
using Clock = std::chrono::steady_clock;

inline const std::string GAME = std::string(TAVRO_BIN_DIR) + "/zuzida-tavro";
inline constexpr const char* RACE_SECS = "30";
// How long after its countdown a case's fault begins: well into the race, well before its end.
inline constexpr auto FAULT_AT = 8s;
inline constexpr const char* WAITING = "[autotest] waiting Esperando o parceiro voltar...";
inline constexpr const char* OFFLINE = "[autotest] waiting Sem conexão. Reconectando...";
inline constexpr const char* CLEAR = "[autotest] waiting -";
inline constexpr const char* SLOW = "[autotest] notice Conexão lenta";
inline constexpr const char* ALONE = "[autotest] notice Resultado guardado só neste aparelho";

inline double secs(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Two relay instances behind HAProxy, sharing their rooms through Redis and their ranking
// through PostgreSQL: every server a real deployment has, each started here for the test.
struct SharedRelays {
  explicit SharedRelays(const TempDir& dir) : redis(dir.path()) {
    if (!redis.ok) return;
    if (!ranking.start(why)) return;
    if (!ranking.create("tavro")) {
      why = "createdb failed";
      return;
    }
    for (auto* r : {&one, &two}) {
      r->emplace(std::vector<std::string>{"--port", "0", "--redis", redis.url(), "--ranking",
                                          ranking.url("tavro"), "--db",
                                          dir.file("relay" + std::to_string(ports.size()) + ".db"),
                                          "--grace", "30", "--exempt-loopback", "--quiet"});
      ports.push_back((*r)->port());
    }
    if (ports[0] && ports[1]) front.emplace(dir.path(), ports);
  }
  bool ok() const { return front && front->ok; }
  // Connections each instance serves now.
  std::vector<int> connections() const {
    std::vector<int> n;
    for (unsigned short p : ports) {
      const json h = json::parse(relay::testing::http_get(p, "/health").second, nullptr, false);
      n.push_back(h.is_object() ? h.value("connections", -1) : -1);
    }
    return n;
  }
  // What went wrong on the way up, for the failure message.
  std::string log() const {
    return why + "\n" + redis.log() + (front ? "\n" + front->log() : std::string());
  }

  RedisServer redis;
  PostgresCluster ranking;
  std::string why;
  std::optional<RelayProcess> one, two;
  std::vector<unsigned short> ports;
  std::optional<HaproxyFront> front;
};

inline void figure(const std::string& name, double v, const char* unit) {
  std::printf("[figure] %s %.2f %s\n", name.c_str(), v, unit);
  std::fflush(stdout);
}

// A figure of a results line ("view_age_p99=..."), or -1 when it is not there.
inline double results_value(const std::string& line, const std::string& key) {
  const auto at = line.find(key + "=");
  return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + key.size() + 1);
}

// One relay (or two instances behind a front), one proxy in front of each copy, and the two
// copies in a room of their own.
class OnlineRun {
 public:
  OnlineRun() : relay_proc(relay_args()) {
    relay_port = relay_proc->port();
    if (relay_port == 0) return;
    host_net.emplace(relay_port);
    guest_net.emplace(relay_port);
  }
  struct Shared {};
  explicit OnlineRun(Shared) : shared(std::in_place, dir) {
    if (!shared->ok()) return;
    relay_port = shared->front->port;
    host_net.emplace(relay_port);
    guest_net.emplace(relay_port);
  }

  std::vector<std::string> relay_args(unsigned short port = 0) const {
    // A dropped player keeps its place half a minute (the relay's own silence limit is 6 s).
    return {"--port", std::to_string(port), "--db", dir.file("relay.db"), "--grace", "30",
            "--quiet"};
  }

  // The relay dies at once, without a word to anyone, and after `down` a new one starts on the
  // same port and the same file.
  void crash_relay(std::chrono::seconds down) {
    relay_proc->signal(SIGKILL);
    relay_proc->wait();
    std::this_thread::sleep_for(down);
    relay_proc.emplace(relay_args(relay_port));
    EXPECT_EQ(relay_proc->port(), relay_port) << relay_proc->all_stderr();
  }

  std::vector<std::string> env(const std::string& who, unsigned short port,
                               const std::string& extra) const {
    const std::string home = dir.file(who + "_home");
    std::filesystem::create_directories(home);
    std::vector<std::string> e = {"SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy",
                                  "HOME=" + home,
                                  "XDG_DATA_HOME=" + home,
                                  "TAVRO_SERVER=ws://127.0.0.1:" + std::to_string(port) + "/ws",
                                  "TAVRO_AUTOTEST=1",
                                  "TAVRO_SHOTS=" + dir.file(who + "_shots"),
                                  "TAVRO_SHOT_EVERY=5",
                                  "TAVRO_TEST_SECS=170",
                                  std::string("TAVRO_RACE_SECS=") + RACE_SECS};
    // A word of `extra` replaces the variable of the same name.
    std::istringstream words(extra);
    for (std::string w; words >> w;) {
      const std::string name = w.substr(0, w.find('=') + 1);
      std::erase_if(e, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
      e.push_back(w);
    }
    return e;
  }

  // Both copies in their races; false (with the reason added as a failure) when they never got
  // there.
  bool start() {
    if (relay_port == 0 || !host_net || !host_net->ok()) {
      ADD_FAILURE() << "no relay or proxy";
      return false;
    }
    // The host prints its race's events, so a case can strike at the finish.
    host.emplace(GAME,
                 env("host", host_net->port(), "TAVRO_MODE=online_create TAVRO_LOG_EVENTS=1"));
    host->wait_for("", 0ms);
    auto room = host->wait_for("[autotest] ROOM ", 20s);
    if (!room || room->text.size() < 20) {
      ADD_FAILURE() << "no room\n" << host->all();
      return false;
    }
    guest.emplace(GAME, env("guest", guest_net->port(),
                            "TAVRO_MODE=online_join TAVRO_CODE=" + room->text.substr(16, 4)));
    auto h = host->wait_for("[autotest] race host", 30s);
    auto g = guest->wait_for("[autotest] race guest", 30s);
    if (!h || !g) {
      ADD_FAILURE() << "no race\n" << host->all() << "---\n" << guest->all();
      return false;
    }
    // The countdown takes 3 s.
    race_at = h->at + 3s;
    return true;
  }

  void sleep_until(Clock::time_point t) const { std::this_thread::sleep_until(t); }

  // Both copies' results, and the ranking's rows once the host's report is in.
  void finish(std::chrono::seconds limit = 150s) {
    host_results = host->wait_for("[autotest] results", limit);
    guest_results = guest->wait_for("[autotest] results", limit);
    EXPECT_TRUE(host_results) << host->all();
    EXPECT_TRUE(guest_results) << guest->all();
    // The host's stream: payloads per second of race, and how often its rate changed.
    if (host_results) {
      figure("host snapshots per race-second", results_value(host_results->text, "snaps_per_s"),
             "/s");
      figure("host rate switches", results_value(host_results->text, "rate_switches"), "");
    }
    // The report left with the end of the race, 1.2 s before the results appeared; a second
    // row would come as soon as the first.
    settle([&] { return ranked_rows() != 0; }, true, 10s);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ranked_rows(), 1) << "the race is ranked exactly once";
  }

  int ranked_rows() {
    // Asked of the relay, or of the front, which passes it to either instance.
    WsClient c;
    if (!c.connect(relay_port)) return -1;
    c.hello("Juiz");
    c.send(json{{"t", "rank"}});
    const json data = c.recv_type("rank").value("data", json::object());
    int n = 0;
    for (const auto& [route, rows] : data.items()) n += static_cast<int>(rows.size());
    return n;
  }

  // Whether the settings file of `who`'s copy holds results not yet acknowledged.
  bool reports_kept(const std::string& who) const {
    std::ifstream in(std::filesystem::path(dir.file(who + "_home")) / "zuzida-tavro" /
                     "settings.cfg");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("reports") != std::string::npos;
  }

  // The first line of `side` with that prefix at or after `after`.
  static std::optional<GameProcess::Line> first(const GameProcess& side, const std::string& prefix,
                                                Clock::time_point after = {}) {
    for (const auto& l : side.lines(prefix))
      if (l.at >= after) return l;
    return std::nullopt;
  }

  TempDir dir;
  std::optional<SharedRelays> shared;
  std::optional<RelayProcess> relay_proc;
  unsigned short relay_port = 0;
  std::optional<FaultProxy> host_net, guest_net;
  std::optional<GameProcess> host, guest;
  Clock::time_point race_at;
  std::optional<GameProcess::Line> host_results, guest_results;
};

}  // namespace tavro::netfaults
