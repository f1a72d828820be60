/*
 * Checks how a RaceSim follows a race that is decided elsewhere. Here nothing is stepped:
 * apply_event replays incoming events onto the flights, snowballs and id sets, and mirror_tick
 * only moves the clock and drops what nobody resolved. A snapshot is the rounded copy of the
 * state.
 */
#include <gtest/gtest.h>

#include "rules/race_sim.h"
#include "sim_fixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

SimEvent ev(EventKind k, int id) {
  SimEvent e{k};
  e.id = id;
  return e;
}

GiftFlight predicted(int id, double t0) {
  // tl equals the landing time, t0 + 0.55, so smoke would be judged at the landing itself.
  return {id, {300.0, 0.0}, {400.0, -100.0}, t0, 0.55, false, t0 + 0.55};
}

}  // namespace

TEST(RaceSimMirror, SnapshotRoundsEachValue) {
  RaceSim sim(bare_route());
  sim.t = 12.34567;
  sim.pos = {1234.56, -7.04};
  sim.vel = {271.26, -3.33};
  sim.rot = 0.12345;
  sim.air = 0.456;
  sim.stun = 0.004;
  sim.splash = 1.996;
  sim.gifts = 7;
  sim.score = 1230;
  sim.combo = 2;
  const SimSnapshot s = sim.snapshot();
  // Time and rotation keep three decimals, position and velocity one, and the air, stun and splash
  // timers two, so a stun of 0.004 becomes 0. The counts pass unchanged.
  EXPECT_EQ(s, (SimSnapshot{12.346, 1234.6, -7.0, 271.3, -3.3, 0.123, 0.46, 0.0, 2.0, 7, 1230, 2}));
}

TEST(RaceSimMirror, ReplayedEventsFillTheIdSets) {
  RaceSim sim(bare_route());
  SimEvent d = ev(EventKind::Deliver, 42);  // no such flight: the house is still delivered
  d.h = 3;
  sim.apply_event(d);
  SimEvent g = ev(EventKind::GoblinKo, 1);
  g.g = 1001;
  sim.apply_event(g);
  SimEvent h = ev(EventKind::Hat, 2);
  h.o = 17;
  sim.apply_event(h);
  sim.apply_event(ev(EventKind::Depot, 30));
  // A crash marks its obstacle as used only if it is a penguin, so 8 must not turn up in the set
  // below.
  SimEvent rock = ev(EventKind::Crash, 8);
  sim.apply_event(rock);
  SimEvent penguin = ev(EventKind::Crash, 9);
  penguin.kind = ObstacleKind::Penguin;
  sim.apply_event(penguin);
  EXPECT_EQ(sim.delivered, (std::set<int>{3}));
  EXPECT_EQ(sim.used, (std::set<int>{9, 17, 30, 1001}));
  EXPECT_FALSE(sim.over);
  sim.apply_event({EventKind::End});
  EXPECT_TRUE(sim.over);
}

TEST(RaceSimMirror, ThrowOfAPredictedFlightLeavesThePredictionAlone) {
  RaceSim sim(bare_route());
  sim.t = 5.0;
  sim.flights.push_back(predicted(100001, 4.9));
  SimEvent th = ev(EventKind::Throw, 100001);
  th.from = {310.0, 1.0};
  th.to = {420.0, -90.0};
  th.T = 0.6;
  sim.apply_event(th);
  ASSERT_EQ(sim.flights.size(), 1u);
  EXPECT_EQ(sim.flights[0].to, (Vec2{400.0, -100.0}));
  EXPECT_EQ(sim.flights[0].t0, 4.9);

  // Its smoke time is taken from the same clock: 5.0 + 0.6 = 5.6.
  th.id = 7;  // a flight the guest never predicted starts at the mirror's clock
  sim.apply_event(th);
  ASSERT_EQ(sim.flights.size(), 2u);
  EXPECT_EQ(sim.flights[1].t0, 5.0);
  EXPECT_EQ(sim.flights[1].tl, 5.6);
  EXPECT_FALSE(sim.flights[1].air);
}

TEST(RaceSimMirror, ResolvingEventsDropTheirFlightOrSnowball) {
  for (EventKind k : {EventKind::Deliver, EventKind::Burn, EventKind::Miss, EventKind::GoblinKo,
                      EventKind::Hat, EventKind::NoGift}) {
    RaceSim sim(bare_route());
    sim.flights.push_back(predicted(4, 0.0));
    sim.flights.push_back(predicted(5, 0.0));
    sim.apply_event(ev(k, 4));
    ASSERT_EQ(sim.flights.size(), 1u) << event_kind_name(k);
    EXPECT_EQ(sim.flights[0].id, 5);
    sim.apply_event(ev(k, 4));  // already gone: nothing changes
    EXPECT_EQ(sim.flights.size(), 1u);
  }
  RaceSim sim(bare_route());
  SimEvent b = ev(EventKind::Ball, 6);
  b.T = 0.95;
  sim.apply_event(b);
  ASSERT_EQ(sim.balls.size(), 1u);
  // A ball is found by its id, so a hit for an unknown one leaves the list alone.
  sim.apply_event(ev(EventKind::BallHit, 99));
  EXPECT_EQ(sim.balls.size(), 1u);
  sim.apply_event(ev(EventKind::BallMiss, 6));
  EXPECT_TRUE(sim.balls.empty());
}

TEST(RaceSimMirror, UnresolvedThingsVanishOneAndAHalfSecondsAfterLanding) {
  RaceSim sim(bare_route());
  sim.flights.push_back(predicted(100001, 0.0));  // lands at 0.55
  sim.balls.push_back({3, {}, {}, 0.5, 0.95});    // lands at 1.45
  // 0.55 + 1.5 = 2.05: at that exact moment the flight is still kept, and a hundredth later it is
  // gone. The ball lasts until 2.95.
  sim.mirror_tick(2.05);
  EXPECT_EQ(sim.flights.size(), 1u);
  sim.mirror_tick(0.01);
  EXPECT_TRUE(sim.flights.empty());
  EXPECT_EQ(sim.balls.size(), 1u);
  sim.mirror_tick(1.0);
  EXPECT_TRUE(sim.balls.empty());
  sim.mirror_tick(-0.5);  // the display time may be set back
  // 2.05 + 0.01 + 1.0 - 0.5 = 2.56.
  EXPECT_NEAR(sim.t, 2.56, 1e-12);
}
