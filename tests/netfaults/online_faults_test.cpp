// Online races over a bad network: two copies of the game program play themselves against each
// other through a real relay, each behind its own FaultProxy, while the test cuts, silences or
// slows their links. Every case checks that both copies reach their results, that the ranking
// holds the race exactly once, and what each side showed on the way (the autoplay driver prints
// every change of the race's overlay and sign). The races are shortened to a 30 s clock and the
// relay runs with short time-outs, so the cases take about a minute each and run side by side.
//
// Each case also prints its figures ("[figure] ...") : how long a partner took to see a drop,
// how long the race took to move again, the stream's bytes per second and the guest's view age.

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

namespace tavro {
namespace {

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

const std::string GAME = std::string(TAVRO_BIN_DIR) + "/zuzida-tavro";
constexpr const char* RACE_SECS = "30";
// How long after its countdown a case's fault begins: well into the race, well before its end.
constexpr auto FAULT_AT = 8s;
constexpr const char* WAITING = "[autotest] waiting Esperando o parceiro voltar...";
constexpr const char* OFFLINE = "[autotest] waiting Sem conexão. Reconectando...";
constexpr const char* CLEAR = "[autotest] waiting -";
constexpr const char* SLOW = "[autotest] notice Conexão lenta";
constexpr const char* ALONE = "[autotest] notice Resultado guardado só neste aparelho";

double secs(Clock::duration d) {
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

void figure(const std::string& name, double v, const char* unit) {
  std::printf("[figure] %s %.2f %s\n", name.c_str(), v, unit);
  std::fflush(stdout);
}

// A figure of a results line ("view_age_p99=..."), or -1 when it is not there.
double results_value(const std::string& line, const std::string& key) {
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

// A fault on one side's link; `cut_side` shows that it lost its own link, the other side that
// its partner is gone; both are clear again after the fault, and the race ends for both.
void one_side_down(bool host_side, bool cut, std::chrono::seconds length) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  FaultProxy& net = host_side ? *run.host_net : *run.guest_net;
  GameProcess& down = host_side ? *run.host : *run.guest;
  GameProcess& partner = host_side ? *run.guest : *run.host;
  run.sleep_until(run.race_at + FAULT_AT);
  const auto fault_at = Clock::now();
  if (cut)
    net.cut(length);
  else
    net.black_hole(length);
  const auto back_at = fault_at + length;
  run.finish();

  const auto offline = OnlineRun::first(down, OFFLINE, fault_at);
  const auto waiting = OnlineRun::first(partner, WAITING, fault_at);
  ASSERT_TRUE(offline) << down.all();
  ASSERT_TRUE(waiting) << partner.all();
  const auto down_clear = OnlineRun::first(down, CLEAR, offline->at);
  const auto partner_clear = OnlineRun::first(partner, CLEAR, waiting->at);
  ASSERT_TRUE(down_clear) << down.all();
  ASSERT_TRUE(partner_clear) << partner.all();
  const std::string what = std::string(host_side ? "host" : "guest") + (cut ? " cut" : " silent");
  figure(what + ": own offline sign after", secs(offline->at - fault_at), "s");
  figure(what + ": partner waiting after", secs(waiting->at - fault_at), "s");
  figure(what + ": race moving again after the link's return",
         secs(std::max(down_clear->at, partner_clear->at) - back_at), "s");
  // A partner that vanishes without a word is noticed within seconds, not at TCP's leisure.
  EXPECT_LT(secs(waiting->at - fault_at), 8.0);
}

TEST(OnlineFaults, GuestCutFiveSeconds) {
  one_side_down(false, true, 5s);
}

TEST(OnlineFaults, HostCutFiveSeconds) {
  one_side_down(true, true, 5s);
}

TEST(OnlineFaults, GuestSilentTwentySeconds) {
  one_side_down(false, false, 20s);
}

TEST(OnlineFaults, HostSilentTwentySeconds) {
  one_side_down(true, false, 20s);
}

TEST(OnlineFaults, BothCutFiveSeconds) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at + FAULT_AT);
  const auto fault_at = Clock::now();
  run.host_net->cut(5s);
  run.guest_net->cut(5s);
  run.finish();
  for (GameProcess* side : {&*run.host, &*run.guest}) {
    const auto offline = OnlineRun::first(*side, OFFLINE, fault_at);
    ASSERT_TRUE(offline) << side->all();
    EXPECT_TRUE(OnlineRun::first(*side, CLEAR, offline->at)) << side->all();
  }
}

// Everything the relay knew of the room and the race came back from its file: both players
// return with their tokens, the race goes on from where each side was, and its result is ranked
// once.
TEST(OnlineFaults, RelayKilledMidRaceAndRestartedOnTheSameStore) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at + FAULT_AT);
  const auto fault_at = Clock::now();
  run.crash_relay(3s);
  const auto back_at = Clock::now();
  run.finish();
  for (GameProcess* side : {&*run.host, &*run.guest}) {
    const auto offline = OnlineRun::first(*side, OFFLINE, fault_at);
    ASSERT_TRUE(offline) << side->all();
    const auto clear = OnlineRun::first(*side, CLEAR, offline->at);
    ASSERT_TRUE(clear) << side->all();
    figure(std::string(side == &*run.host ? "host" : "guest") +
               ": race moving again after the relay's restart",
           secs(clear->at - back_at), "s");
    // The room was never lost: no one was sent back to the lobby.
    EXPECT_TRUE(side->lines("[autotest] results").size() == 1) << side->all();
  }
}

TEST(OnlineFaults, HighLatencyWithJitter) {
  OnlineRun run;
  run.host_net->set_latency(150ms, 50ms);
  run.guest_net->set_latency(150ms, 50ms);
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at);
  const std::size_t up0 = run.host_net->up_bytes();
  const auto t0 = Clock::now();
  run.finish();
  ASSERT_TRUE(run.host_results);
  const double rate =
      static_cast<double>(run.host_net->up_bytes() - up0) / secs(run.host_results->at - t0);
  figure("host upload during the race", rate, "B/s");
  // No one ever waited: latency alone is no drop.
  EXPECT_TRUE(run.host->lines(WAITING).empty()) << run.host->all();
  EXPECT_TRUE(run.guest->lines(WAITING).empty()) << run.guest->all();
  ASSERT_TRUE(run.guest_results);
  const std::string& l = run.guest_results->text;
  ASSERT_GE(results_value(l, "view_lag_p99"), 0.0) << l;
  for (const char* key : {"view_age_p50", "view_age_p99", "view_lag_p50", "view_lag_p99"})
    figure(std::string("guest ") + key, results_value(l, key), "s");
  // The guest shows what it holds without queueing it up behind the jitter. Counted in the race's
  // time, not the wall clock's (the view's age, printed above, also holds how long the machine
  // kept the guest from drawing).
  EXPECT_LT(results_value(l, "view_lag_p50"), 0.4) << l;
  EXPECT_LT(results_value(l, "view_lag_p99"), 0.8) << l;
}

// The pilot's link dies the moment its race ends: the report and the end's payloads go into it.
// The report is sent again when the link is back and ranked once; the deliverer hears the end
// from the host's repeats and reaches its results too.
void host_down_at_the_finish(bool cut) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.host->wait_for(R"("k":"end")", 90s, 0, true)) << run.host->all();
  const auto fault_at = Clock::now();
  if (cut)
    run.host_net->cut(5s);
  else
    run.host_net->black_hole(10s);
  run.finish();
  ASSERT_TRUE(run.guest_results);
  figure(std::string(cut ? "host cut" : "host silent") + " at the finish: guest's results after",
         secs(run.guest_results->at - fault_at), "s");
}

TEST(OnlineFaults, HostCutAtTheFinish) {
  host_down_at_the_finish(true);
}

TEST(OnlineFaults, HostSilentAtTheFinish) {
  host_down_at_the_finish(false);
}

// The deliverer's link goes silent with a throw on its way (held in the proxy by the link's
// delay when the silence begins): the throw dies with the connection, goes again on the new one,
// and the pilot's device answers it; no throw of the deliverer's is left without an answer.
TEST(OnlineFaults, AThrowCaughtByASilentDropGoesAgainOnTheNewConnection) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.guest_net->set_latency(300ms);
  run.sleep_until(run.race_at + FAULT_AT);
  const auto thrown = run.guest->wait_for("[autotest] throw", 30s, run.guest->lines().size());
  ASSERT_TRUE(thrown) << run.guest->all();
  run.guest_net->black_hole(20s);
  run.finish();
  ASSERT_TRUE(run.guest_results);
  EXPECT_TRUE(OnlineRun::first(*run.guest, OFFLINE, thrown->at)) << run.guest->all();
  EXPECT_EQ(results_value(run.guest_results->text, "unanswered"), 0.0) << run.guest_results->text;
}

// The deliverer's app is killed mid-race and opened again, to its menu: it is the same player
// to the relay, back in its room and in the race the pilot's device kept waiting, which both
// finish; the race is ranked once.
TEST(OnlineFaults, AGuestKilledMidRaceAndStartedAgainComesBackIntoItsRace) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at + FAULT_AT);
  const auto killed_at = Clock::now();
  run.guest->kill();
  run.guest.emplace(GAME, run.env("guest", run.guest_net->port(), "TAVRO_MODE=menu"));
  const auto back = run.guest->wait_for("[autotest] race guest", 30s);
  ASSERT_TRUE(back) << run.guest->all();
  EXPECT_FALSE(run.guest->wait_for("[autotest] refused", 0ms)) << run.guest->all();
  run.finish();
  EXPECT_TRUE(run.guest->lines("[autotest] refused").empty()) << run.guest->all();
  figure("guest started again: in its race after", secs(back->at - killed_at), "s");
}

// The pilot's app is killed mid-race and opened again, to its menu: it is back in its room and
// races the room's race from its start; the deliverer's device sees a race begun again and
// starts its own again with it. Both finish, and the race is ranked once.
TEST(OnlineFaults, AHostKilledMidRaceAndStartedAgainRacesItAgainWithItsPartner) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at + FAULT_AT);
  run.host->kill();
  const auto started_again = Clock::now();
  run.host.emplace(GAME, run.env("host", run.host_net->port(), "TAVRO_MODE=menu"));
  ASSERT_TRUE(run.host->wait_for("[autotest] race host", 30s)) << run.host->all();
  ASSERT_EQ(
      settle([&] { return run.guest->lines("[autotest] race guest").size(); }, std::size_t{2}, 30s),
      2u)
      << run.guest->all();
  run.finish();
  EXPECT_TRUE(run.host->lines("[autotest] refused").empty()) << run.host->all();
  figure("host started again: guest's race begun again after",
         secs(run.guest->lines("[autotest] race guest").back().at - started_again), "s");
}

// The pilot's device dies at the finish with its report and the end still unsent (its link
// silent), and is opened again: its kept report is ranked, and the deliverer, who never heard
// the end, gets the race's result from it before it leaves the room.
TEST(OnlineFaults, AHostCrashedAtTheFinishGivesTheGuestItsResultWhenStartedAgain) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at + std::chrono::seconds(std::atoi(RACE_SECS) - 3));
  run.host_net->black_hole(60s);
  ASSERT_TRUE(run.host->wait_for(R"("k":"end")", 60s, 0, true)) << run.host->all();
  auto kept = [&] { return run.reports_kept("host"); };
  ASSERT_TRUE(settle(kept, true, 10s));
  run.host->kill();
  EXPECT_FALSE(run.guest->wait_for("[autotest] results", 0ms)) << "it never heard the end";
  const auto started_again = Clock::now();
  run.host.emplace(GAME, run.env("host", run.relay_port, "TAVRO_MODE=menu"));
  const auto results = run.guest->wait_for("[autotest] results", 40s);
  ASSERT_TRUE(results) << run.guest->all() << "---\n" << run.host->all();
  settle([&] { return run.ranked_rows() != 0 && !kept(); }, true, 20s);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(run.ranked_rows(), 1) << run.host->all();
  EXPECT_TRUE(run.host->lines("[autotest] refused").empty()) << run.host->all();
  figure("host started again after a crash at the finish: guest's results after",
         secs(results->at - started_again), "s");
}

// The pilot's link stays down past the half minute the relay keeps a player's place: the relay
// lets the place go and tells the deliverer, whose race ends where it stood; the pilot, back,
// is a stranger to the relay and out of the room, and its race ends too. Each keeps its result
// as the route's best on the device, each is told why, and nothing is ranked.
TEST(OnlineFaults, HostAwayPastTheGraceEndsBothRacesAndRanksNothing) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at + FAULT_AT);
  const auto fault_at = Clock::now();
  run.host_net->cut(45s);
  const auto guest_alone = run.guest->wait_for(ALONE, 70s);
  ASSERT_TRUE(guest_alone) << run.guest->all();
  EXPECT_TRUE(OnlineRun::first(*run.guest, WAITING, fault_at)) << "it waited for its partner first";
  const auto host_alone = run.host->wait_for(ALONE, 40s);
  ASSERT_TRUE(host_alone) << run.host->all();
  EXPECT_GE(secs(host_alone->at - fault_at), 45.0) << "the pilot hears it once it is back";
  for (GameProcess* side : {&*run.host, &*run.guest}) {
    const auto res = side->wait_for("[autotest] results", 10s);
    ASSERT_TRUE(res) << side->all();
    // Its first race on this device: the result is the route's best.
    EXPECT_EQ(results_value(res->text, "best"), results_value(res->text, "score")) << res->text;
    // Nothing it sent after was refused: a race ended alone reports nowhere.
    EXPECT_TRUE(side->lines("[autotest] refused").empty()) << side->all();
  }
  figure("host away past the grace: deliverer told after", secs(guest_alone->at - fault_at), "s");
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(run.ranked_rows(), 0) << "no pair finished it";
}

TEST(OnlineFaults, LinkSlowerThanTheStream) {
  OnlineRun run;
  ASSERT_TRUE(run.start());
  run.sleep_until(run.race_at);
  // Less than the stream needs at its full rate, more than it needs at half.
  run.host_net->set_bandwidth(800);
  run.finish();
  // Both players are told, and the race still ends for both.
  EXPECT_TRUE(OnlineRun::first(*run.host, SLOW)) << run.host->all();
  EXPECT_TRUE(OnlineRun::first(*run.guest, SLOW)) << run.guest->all();
  ASSERT_TRUE(run.guest_results);
  const std::string& l = run.guest_results->text;
  ASSERT_GE(results_value(l, "view_lag_p99"), 0.0) << l;
  for (const char* key : {"view_age_p50", "view_age_p99", "view_lag_p50", "view_lag_p99"})
    figure(std::string("slow link: guest ") + key, results_value(l, key), "s");
  // The end's payload, with the whole result, goes over the slow link too.
  ASSERT_TRUE(run.host_results);
  figure("slow link: guest's results after the host's",
         secs(run.guest_results->at - run.host_results->at), "s");
  // Old snapshots are not queued up: what the guest shows is never far behind what it has.
  EXPECT_LE(results_value(l, "view_lag_p99"), 0.5) << l;
}

// A solo race ends while the relay is out of reach, and the program is killed on its results:
// the next start of the game sends the kept report, and the ranking has the race once.
TEST(OnlineFaults, AResultMadeOfflineOutlivesACrashAndTheNextStartRanksIt) {
  OnlineRun run;
  ASSERT_TRUE(run.host_net && run.host_net->ok());
  const std::string solo = "TAVRO_MODE=solo_pilot TAVRO_RACE_SECS=12";
  {
    GameProcess first(GAME, run.env("solo", run.host_net->port(), solo));
    ASSERT_TRUE(first.wait_for("[autotest] race solo_pilot", 20s)) << first.all();
    run.host_net->cut(10min);
    ASSERT_TRUE(first.wait_for("[autotest] results", 60s)) << first.all();
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_EQ(run.ranked_rows(), 0);
  auto kept = [&] { return run.reports_kept("solo"); };
  ASSERT_TRUE(kept());

  GameProcess second(GAME, run.env("solo", run.relay_port, "TAVRO_MODE=menu"));
  settle([&] { return run.ranked_rows() != 0 && !kept(); }, true, 20s);
  EXPECT_FALSE(kept()) << second.all();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(run.ranked_rows(), 1) << second.all();
}

// Two instances behind HAProxy, which gives each new connection to the one with fewer: the
// host lands on one, the guest on the other, and their race crosses between the instances.
TEST(SharedRooms, APairSplitAcrossInstancesRacesAndIsRankedOnce) {
  if (const std::string why = PostgresCluster::missing(); !why.empty())
    GTEST_SKIP() << "no PostgreSQL here: " << why;
  OnlineRun run(OnlineRun::Shared{});
  ASSERT_TRUE(run.shared->ok()) << run.shared->log();
  ASSERT_TRUE(run.start());
  EXPECT_EQ(settle([&] { return run.shared->connections(); }, std::vector<int>{1, 1}),
            (std::vector<int>{1, 1}));
  run.finish();
}

// The instance of one side dies mid-race: that side reconnects through the front to the other
// instance with its token, and the race goes on there, ranked once.
TEST(SharedRooms, AnInstanceKilledMidRaceLosesNeitherTheRoomNorTheResult) {
  if (const std::string why = PostgresCluster::missing(); !why.empty())
    GTEST_SKIP() << "no PostgreSQL here: " << why;
  OnlineRun run(OnlineRun::Shared{});
  ASSERT_TRUE(run.shared->ok()) << run.shared->log();
  ASSERT_TRUE(run.start());
  EXPECT_EQ(settle([&] { return run.shared->connections(); }, std::vector<int>{1, 1}),
            (std::vector<int>{1, 1}));
  run.sleep_until(run.race_at + FAULT_AT);
  const auto fault_at = Clock::now();
  run.shared->one->signal(SIGKILL);
  run.shared->one->wait();
  run.finish();
  // The side that was on the killed instance saw its own link drop, and both raced on.
  int dropped = 0;
  for (GameProcess* side : {&*run.host, &*run.guest}) {
    const auto offline = OnlineRun::first(*side, OFFLINE, fault_at);
    if (!offline) continue;
    ++dropped;
    const auto clear = OnlineRun::first(*side, CLEAR, offline->at);
    ASSERT_TRUE(clear) << side->all();
    figure(std::string(side == &*run.host ? "host" : "guest") +
               ": race moving again after its instance was killed",
           secs(clear->at - fault_at), "s");
  }
  EXPECT_EQ(dropped, 1) << run.host->all() << "---\n" << run.guest->all();
  // Both players on the surviving instance, once the test's own ranking question has closed
  // there (its close reaches the instance through the front a moment after the answer).
  EXPECT_EQ(settle([&] { return run.shared->connections()[1]; }, 2), 2);
}

}  // namespace
}  // namespace tavro
