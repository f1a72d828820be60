// A throw of the guest's caught by a dying link: it goes again once the link is back, and the
// host, whatever it had already heard, throws it once and answers it once. And a host whose app
// was started again mid-race: its guest tells its new race from a late payload.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/online_payload.h"
#include "online_link.h"
#include "rules/json/sim_event_json.h"

namespace tavro {
namespace {

using testing::OnlineLink;

class ThrowSentAgain : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 60; ++i) link.frame(false);
    ASSERT_TRUE(link.guest.has_snapshot());
    gifts = link.host_sim.gifts;
    const Vec2 from = link.guest_sim.pos;
    ASSERT_TRUE(link.guest.predict_throw(from, from + Vec2{200.0, 0.0}));
    id = link.guest.pending().rbegin()->first;
  }
  // Frames with everything on its way to `lost` dropped, as a dead link drops it.
  void frames(int n, std::deque<OnlineLink::InFlight>* lost = nullptr) {
    for (int i = 0; i < n; ++i) {
      if (lost) lost->clear();
      link.frame(false);
    }
  }
  static long count(const std::vector<SimEvent>& log, EventKind k, int id) {
    return std::count_if(log.begin(), log.end(),
                         [&](const SimEvent& e) { return e.k == k && e.id == id; });
  }
  OnlineLink link{0, 5, 2};
  int gifts = 0;
  int id = 0;
};

TEST_F(ThrowSentAgain, LostOnTheWayItIsThrownWhenItGoesAgain) {
  link.to_host.clear();
  frames(30);
  ASSERT_EQ(link.guest.pending().count(id), 1u) << "no answer: still pending";
  link.guest.send_again();
  frames(10);
  EXPECT_TRUE(link.guest.pending().empty());
  EXPECT_EQ(count(link.host_log, EventKind::Throw, id), 1);
  EXPECT_EQ(count(link.guest_log, EventKind::Throw, id), 1);
  EXPECT_EQ(link.host_sim.gifts, gifts - 1);
}

TEST_F(ThrowSentAgain, ItsAnswerLostTheHostAnswersAgainWithoutThrowingTwice) {
  // The host throws it, and everything it says back dies on the way, until the flight is over.
  frames(120, &link.to_guest);
  ASSERT_EQ(count(link.host_log, EventKind::Throw, id), 1);
  ASSERT_EQ(link.guest.pending().count(id), 1u);
  // Sent again twice (the link came back, then once more): one throw, one answer taken.
  link.guest.send_again();
  link.guest.send_again();
  frames(10);
  EXPECT_TRUE(link.guest.pending().empty());
  EXPECT_EQ(count(link.host_log, EventKind::Throw, id), 1);
  EXPECT_EQ(count(link.guest_log, EventKind::Throw, id), 1);
  EXPECT_EQ(link.host_sim.gifts, gifts - 1);
  EXPECT_EQ(link.guest.unanswered(), 0);
  // With nothing pending, sending again sends nothing.
  const std::size_t before = link.to_host.size();
  link.guest.send_again();
  EXPECT_EQ(link.to_host.size(), before);
}

TEST(HostStartedAgain, ItsGuestTellsItsNewRaceFromALateSnapshot) {
  auto snap = [](double t) {
    SimSnapshot s;
    s.t = t;
    s.g = 10;
    return OnlinePayload::encode_snap(s, nlohmann::json::array());
  };
  RaceSim sim(Route::create(0, 3)), ended(Route::create(0, 3));
  OnlineGuest guest(sim, nullptr), told(ended, nullptr);
  for (double t = 10.0; t < 11.0; t += 0.05) {
    guest.on_payload(snap(t));
    told.on_payload(snap(t));
  }
  // Late by a little, as the relay never delivers but a test may: the past, not a new race.
  guest.on_payload(snap(10.5));
  EXPECT_FALSE(guest.started_again());
  // The end told by a pilot's device started again after a crash at the finish: no new race.
  SimEvent end{EventKind::End};
  end.result = sim.result();
  told.on_payload(
      OnlinePayload::encode_snap(SimSnapshot{}, nlohmann::json::array({encode_event(end)})));
  told.on_payload(snap(0.3));
  EXPECT_FALSE(told.started_again());
  // A race from its start.
  guest.on_payload(snap(0.3));
  EXPECT_TRUE(guest.started_again());
}

}  // namespace
}  // namespace tavro
