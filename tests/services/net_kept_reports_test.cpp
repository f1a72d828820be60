// Results that outlive the program: a report the relay has not acknowledged is kept in the
// settings file and ranked by a later run, exactly once; what cannot be ranked any more is
// forgotten. Real relays on loopback; the unreachable one sits behind a cut proxy.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "protocol/codec.h"
#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "services/settings.h"
#include "support/fault_proxy.h"
#include "support/net_pump.h"
#include "support/relay_harness.h"

namespace tavro {
namespace {

namespace proto = protocol;
using namespace std::chrono_literals;
using nlohmann::json;
using relay::testing::RelayHarness;
using relay::testing::TempDir;
using testing::pump;

// Runs game clients in turn from one home directory against a real relay and checks which reports
// stay in kept_reports between them. A GameRun loads the settings file before it makes its Net, so
// what an earlier run left is there from the start. kept_on_disk reads that file afresh, and
// ranked asks the relay through a separate client, so both ends are checked. Two tests begin with
// report_while_unreachable, which leaves one kept report behind; the others set up their own.
std::string ws(unsigned short port) {
  return "ws://127.0.0.1:" + std::to_string(port) + "/ws";
}

// One run of the game as far as results go: its settings in `home` and its relay client.
struct GameRun {
  // The address and name are set after the load so that they override what the file holds, while
  // kept_reports stays as loaded. The Net comes last because it is built from these settings. The
  // handler captures this, so a GameRun must stay where it was built.
  GameRun(const TempDir& home, const std::string& url, const std::string& name = "Ana")
      : settings(home.path()) {
    settings.load_settings();
    settings.server_url = url;
    settings.player_name = name;
    net = std::make_unique<Net>(settings);
    net->message.connect(tracker, [this](const proto::ServerMessage& m) { got.push_back(m); });
  }
  template <class T>
  const T* last() const {
    // Searched from the back, so the newest T is found first. The pointer leads into got and may
    // dangle once another message is appended.
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (auto* m = std::get_if<T>(&*it)) return m;
    return nullptr;
  }
  template <class T>
  std::size_t count() const {
    return static_cast<std::size_t>(
        std::count_if(got.begin(), got.end(),
                      [](const proto::ServerMessage& m) { return std::holds_alternative<T>(m); }));
  }
  bool greeted() const { return net->online() && net->my_id() != 0; }

  // Declared first, so destroyed last: the Net goes before the settings it was built from.
  Settings settings;
  std::unique_ptr<Net> net;
  std::vector<proto::ServerMessage> got;
  eng::Tracker tracker;
};

std::vector<std::string> kept_on_disk(const TempDir& home) {
  // A second Settings on the same directory sees what was saved, not what a running client holds
  // in memory, so this works while a GameRun is alive.
  Settings s(home.path());
  s.load_settings();
  return s.kept_reports;
}

std::size_t ranked(const RelayHarness& relay) {
  // The judge has a home of its own, so it brings no kept report that could change the count.
  TempDir home;
  GameRun judge(home, relay.url(), "Juiz");
  judge.net->connect_server();
  // 99 is a count no test expects, so a judge that gets no answer fails the caller's comparison
  // instead of passing for an empty ranking.
  if (!pump({judge.net.get()}, [&] { return judge.greeted(); })) return 99;
  judge.net->ask_ranking();
  if (!pump({judge.net.get()}, [&] { return judge.last<proto::Ranking>() != nullptr; })) return 99;
  std::size_t n = 0;
  for (const auto& rows : judge.last<proto::Ranking>()->data.routes) n += rows.size();
  return n;
}

// A run that races on a seed of `relay`, which drops out of reach during the race, reports the
// race (claiming `extra` points more than it made) and is closed before the relay is back.
void report_while_unreachable(const RelayHarness& relay, const TempDir& home, int extra = 0) {
  testing::FaultProxy path(relay.port());
  ASSERT_TRUE(path.ok());
  GameRun first(home, ws(path.port()));
  first.net->connect_server();
  ASSERT_TRUE(pump({first.net.get()}, [&] { return first.last<proto::SeedGiven>(); }));
  const std::optional<int> seed = first.net->take_seed();
  ASSERT_TRUE(seed);
  path.cut(10min);
  // Waits until the client itself knows it is offline; a report made sooner could meet a link it
  // still takes for open.
  ASSERT_TRUE(pump({first.net.get()}, [&] { return !first.net->online(); }));
  BotRace race(1, *seed);
  const RaceResult res = race.run();
  // The record is that of the race as run, so with extra at 50 the claimed score is 50 above what
  // the record gives, and with 0 they agree.
  first.net->report_score(1, res.score + extra, res.stars, "Ana & Redi-riv",
                          proto::ReportMode::SoloPilot, *seed, record_to_text(race.sim().record));
  EXPECT_EQ(first.net->unacknowledged_reports(), 1u);
  pump(
      {first.net.get()}, [] { return false; }, 30);
}

TEST(KeptReports, AReportMadeWhileTheRelayIsUnreachableOutlivesTheProgramAndIsRankedOnce) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  TempDir home;
  // An ASSERT that fails in the helper returns from the helper alone; this wrapper stops the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(report_while_unreachable(relay, home));
  ASSERT_EQ(kept_on_disk(home).size(), 1u);
  EXPECT_EQ(ranked(relay), 0u);

  {
    // The next start reaches the relay: the kept report is ranked and forgotten.
    GameRun second(home, relay.url());
    // Zero although the file holds one: a report of an earlier run is not in this count before the
    // client connects.
    EXPECT_EQ(second.net->unacknowledged_reports(), 0u);
    second.net->connect_server();
    ASSERT_TRUE(pump({second.net.get()}, [&] { return second.last<proto::ReportAck>(); }));
    EXPECT_EQ(second.net->unacknowledged_reports(), 0u);
    EXPECT_TRUE(kept_on_disk(home).empty());
    EXPECT_EQ(second.last<proto::Refusal>(), nullptr);
  }
  {
    // And the one after sends nothing again.
    GameRun third(home, relay.url());
    third.net->connect_server();
    ASSERT_TRUE(pump({third.net.get()}, [&] { return third.greeted(); }));
    // Pumps on after the greeting with a condition that is never true, so that a repeated report
    // would have time to be answered and show up below.
    pump(
        {third.net.get()}, [] { return false; }, 60);
    EXPECT_EQ(third.last<proto::ReportAck>(), nullptr);
  }
  EXPECT_EQ(ranked(relay), 1u);
}

TEST(KeptReports, AnOnlineEndKeptAtTheFinishIsRankedInItsRoomAndThePlayerLeavesIt) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  TempDir home, partner_home;
  GameRun partner(partner_home, relay.url(), "Bia");
  auto host = std::make_unique<GameRun>(home, relay.url());
  host->net->connect_server();
  partner.net->connect_server();
  ASSERT_TRUE(pump({host->net.get(), partner.net.get()},
                   [&] { return host->greeted() && partner.greeted(); }));
  host->net->create_room();
  ASSERT_TRUE(pump({host->net.get(), partner.net.get()}, [&] { return host->net->in_room(); }));
  partner.net->join_room(host->net->room().code);
  ASSERT_TRUE(pump({host->net.get(), partner.net.get()},
                   [&] { return host->net->room().players.size() == 2; }));
  host->net->start_race();
  ASSERT_TRUE(
      pump({host->net.get(), partner.net.get()}, [&] { return partner.last<proto::RaceStart>(); }));
  const int seed = partner.last<proto::RaceStart>()->seed;
  BotRace race(0, seed);
  const RaceResult res = race.run();
  // The pilot's link is being replaced as the race ends, and the app is closed right after.
  host->net->reconnect_now();
  host->net->report_end(res.score, res.stars,
                        nlohmann::json{{"score", res.score}, {"stars", res.stars}}.dump(), seed,
                        record_to_text(race.sim().record));
  // Closed with no pump since the report: what the next run finds is what the client had written
  // to the settings file by the end of its life.
  host.reset();
  ASSERT_EQ(kept_on_disk(home).size(), 1u);

  GameRun again(home, relay.url());
  again.net->connect_server();
  ASSERT_TRUE(pump({again.net.get(), partner.net.get()}, [&] {
    return again.last<proto::ReportAck>() && partner.last<proto::PartnerLeft>();
  }));
  EXPECT_FALSE(again.net->in_room());
  EXPECT_EQ(again.last<proto::Refusal>(), nullptr);
  EXPECT_TRUE(kept_on_disk(home).empty());
  EXPECT_EQ(ranked(relay), 1u);
}

// What the relay's own health page counts.
json health(const RelayHarness& relay) {
  return json::parse(relay::testing::http_get(relay.port(), "/health").second, nullptr, false);
}

TEST(KeptReports, AKeptReportRefusedForGoodIsToldOnceAndNeverSentAgain) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  TempDir home;
  // A claim its record does not give.
  ASSERT_NO_FATAL_FAILURE(report_while_unreachable(relay, home, 50));
  ASSERT_EQ(kept_on_disk(home).size(), 1u);

  GameRun second(home, relay.url());
  second.net->connect_server();
  ASSERT_TRUE(pump({second.net.get()}, [&] { return second.last<proto::Refusal>(); }));
  EXPECT_EQ(second.last<proto::Refusal>()->code, proto::RefusalCode::ResultMismatch);
  EXPECT_EQ(second.net->unacknowledged_reports(), 0u);
  EXPECT_TRUE(kept_on_disk(home).empty());
  // The next connection has nothing left to send.
  second.net->reconnect_now();
  // The first connection gave one Joined, so a count of 2 shows that the new connection has been
  // greeted too.
  ASSERT_TRUE(pump({second.net.get()}, [&] { return second.count<proto::Joined>() == 2; }));
  pump(
      {second.net.get()}, [] { return false; }, 60);
  EXPECT_EQ(second.count<proto::Refusal>(), 1u);
  EXPECT_EQ(health(relay)["reports_refused"], 1);
  EXPECT_EQ(health(relay)["reports_ranked"], 0);
}

TEST(KeptReports, AReportRefusedForAWhileIsKeptAndRankedWhenTheRelayTakesItAgain) {
  relay::ServerOptions opt;
  // One report at once and the next after 1500 ms: the second of two sent together is refused, yet
  // the wait stays short.
  opt.lobby.reports_burst = 1;
  opt.lobby.report_every = 1500ms;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  TempDir home;
  GameRun run(home, relay.url());
  run.net->connect_server();
  ASSERT_TRUE(pump({run.net.get()}, [&] { return run.last<proto::SeedGiven>(); }));
  const std::optional<int> seed1 = run.net->take_seed();
  ASSERT_TRUE(pump({run.net.get()}, [&] { return run.count<proto::SeedGiven>() == 2; }));
  const std::optional<int> seed2 = run.net->take_seed();
  ASSERT_TRUE(seed1 && seed2);
  for (const int seed : {*seed1, *seed2}) {
    BotRace race(1, seed);
    const RaceResult res = race.run();
    run.net->report_score(1, res.score, res.stars, "Ana & Redi-riv", proto::ReportMode::SoloPilot,
                          seed, record_to_text(race.sim().record));
  }
  // One report at a time is this relay's allowance: the second has to wait.
  ASSERT_TRUE(pump({run.net.get()}, [&] {
    // Exactly one ack: the pump must stop between the two, while the second report is refused and
    // still waiting.
    return run.last<proto::Refusal>() && run.count<proto::ReportAck>() == 1;
  }));
  EXPECT_EQ(run.last<proto::Refusal>()->code, proto::RefusalCode::ReportsTooFast);
  EXPECT_EQ(run.net->unacknowledged_reports(), 1u);
  EXPECT_EQ(kept_on_disk(home).size(), 1u);
  ASSERT_TRUE(pump({run.net.get()}, [&] { return run.count<proto::ReportAck>() == 2; }));
  // Still one refusal, so the client did not try again before the relay would take the report.
  EXPECT_EQ(run.count<proto::Refusal>(), 1u);
  EXPECT_EQ(run.net->unacknowledged_reports(), 0u);
  EXPECT_TRUE(kept_on_disk(home).empty());
  EXPECT_EQ(ranked(relay), 2u);
}

TEST(KeptReports, WhatCannotBeRankedAnyMoreIsForgotten) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  TempDir home;
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  auto score = [](const std::string& id) {
    return proto::encode(proto::ClientMessage{proto::ReportScore{
        0, 120, 1, "Ana & Redi-riv", proto::ReportMode::SoloPilot, 77, "AAAA", id}});
  };
  const std::string token(32, 'a');
  {
    Settings s(home.path());
    // One flaw for each entry at first: no JSON, a message that is no report, a message stored as
    // an object instead of text, one 60 seconds past KEPT_FOR_S, an empty id, and a token that is
    // a number. The last entry has none of these.
    s.kept_reports = {
        "not json at all",
        json{{"tok", token}, {"at", now}, {"m", R"({"t":"hello","name":"Ana"})"}}.dump(),
        json{{"tok", token}, {"at", now}, {"m", json::parse(score("object"))}}.dump(),
        json{{"tok", token}, {"at", now - Net::KEPT_FOR_S - 60}, {"m", score("old")}}.dump(),
        json{{"tok", token}, {"at", now}, {"m", score("")}}.dump(),
        json{{"tok", 7}, {"at", now}, {"m", score("badtoken")}}.dump(),
        // Well formed and fresh, but of a player this relay has never met.
        json{{"tok", token}, {"at", now}, {"m", score("stranger")}}.dump(),
    };
    ASSERT_TRUE(s.save());
  }
  GameRun run(home, relay.url());
  run.net->connect_server();
  ASSERT_TRUE(pump({run.net.get()}, [&] { return run.greeted(); }));
  pump(
      {run.net.get()}, [] { return false; }, 60);
  // The relay has given a token of its own in place of the kept one, so the stranger's report has
  // no player to be ranked for.
  EXPECT_NE(run.net->token(), token);
  EXPECT_EQ(run.net->unacknowledged_reports(), 0u);
  EXPECT_TRUE(kept_on_disk(home).empty());
  // Zero refused as well as zero ranked: the client drops these reports without the relay having
  // to judge them.
  EXPECT_EQ(relay::testing::http_get(relay.port(), "/health").second,
            R"({"rooms":0,"connections":1,"reports_ranked":0,"reports_refused":0})");
}

}  // namespace
}  // namespace tavro
