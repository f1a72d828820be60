// Copies of the game killed mid-race or at the finish and started again, and a player away longer
// than the relay keeps its place: each case ends with both players told what became of their
// race, and the ranking holding it exactly once where a pair finished it, never where none did.

#include "online_run.h"

namespace tavro {
namespace {

using namespace netfaults;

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

}  // namespace
}  // namespace tavro
