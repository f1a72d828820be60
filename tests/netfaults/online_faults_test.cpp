// Online races over a bad network: two copies of the game program play themselves against each
// other through a real relay, each behind its own FaultProxy, while the test cuts, silences or
// slows their links. Every case checks that both copies reach their results, that the ranking
// holds the race exactly once, and what each side showed on the way (the autoplay driver prints
// every change of the race's overlay and sign). The races are shortened to a 30 s clock and the
// relay runs with short time-outs, so the cases take about a minute each and run side by side.
//
// Each case also prints its figures ("[figure] ...") : how long a partner took to see a drop,
// how long the race took to move again, the stream's bytes per second and the guest's view age.

#include "online_run.h"

namespace tavro {
namespace {

using namespace netfaults;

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
    // Killed once the report it could not send is on disk.
    ASSERT_TRUE(settle([&] { return run.reports_kept("solo"); }, true, 10s)) << first.all();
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
