#include "rules/bots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "sim_fixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// A route whose only houses are those given, on the straight start and a little beyond.
RaceSim sim_with(std::vector<House> houses, std::vector<Depot> depots = {},
                 std::vector<Obstacle> obstacles = {}) {
  Route r = bare_route();
  r.houses = std::move(houses);
  r.depots = std::move(depots);
  r.obstacles = std::move(obstacles);
  return RaceSim(std::move(r));
}

// The lane the pilot settles on: its wish, after enough lane choices to forget the start lane.
// Steering is (lane - y) / 90 with no sideways speed; where it is clamped, the sled is moved
// towards the lane (which does not change the choice) until the lane can be read back from it.
double settled_lane(Bots& bots, RaceSim& sim, Vec2* input = nullptr) {
  Vec2 in;
  for (int i = 0; i < 200; ++i) in = bots.pilot_input(sim, DT);
  for (int i = 0; i < 10 && std::abs(in.y) >= 1.0f; ++i) {
    sim.pos.y += in.y * 90.0f;
    in = bots.pilot_input(sim, DT);
  }
  if (input) *input = in;
  return sim.pos.y + in.y * 90.0;
}

}  // namespace

TEST(BotsPilot, FollowsTheRoadWhenNothingIsWanted) {
  RaceSim sim = sim_with({});
  Bots bots(1);
  Vec2 in;
  const double lane = settled_lane(bots, sim, &in);
  EXPECT_EQ(in.x, 0.25f);
  EXPECT_NEAR(lane, 0.0, 12.5);  // the candidate nearest the centre line 260 ahead
}

TEST(BotsPilot, HeadsForTheNextHouseInReach) {
  struct Case {
    double ahead;  // chimney x minus sled x
    int side;
    double throttle;
    bool wanted;
  };
  for (const Case c :
       {Case{400.0, -1, -0.45, true}, Case{600.0, 1, 0.0, true}, Case{960.0, 1, 0.25, false}}) {
    House h = house(0, {300.0 + c.ahead, 0.0});
    h.side = c.side;
    RaceSim sim = sim_with({h});
    Bots bots(1);
    Vec2 in;
    const double lane = settled_lane(bots, sim, &in);
    EXPECT_FLOAT_EQ(in.x, static_cast<float>(c.throttle)) << c.ahead;
    // 70 inside the edge on the house's side, to within the 24-unit spacing of the lanes.
    const double hx = h.chim.x;
    const double want = sim.route().center(hx) + c.side * (sim.route().half_w(hx) - 70.0);
    if (c.wanted) {
      EXPECT_NEAR(lane, want, 12.5) << c.ahead;
    }
  }
}

TEST(BotsPilot, DeliveredHousesAreIgnored) {
  House h = house(0, {700.0, 0.0});
  h.side = 1;
  RaceSim sim = sim_with({h});
  sim.delivered.insert(0);
  Bots bots(1);
  Vec2 in;
  settled_lane(bots, sim, &in);
  EXPECT_EQ(in.x, 0.25f);
}

TEST(BotsPilot, LowOnGiftsItGoesForADepot) {
  struct Case {
    int gifts;
    double ahead;
    bool first_used;
    double throttle;
  };
  for (const Case c : {Case{3, 1000.0, false, 0.3}, Case{3, 1200.0, false, 0.25},
                       Case{4, 1000.0, false, 0.25}, Case{3, 500.0, true, 0.3}}) {
    RaceSim sim =
        sim_with({}, {{1, {300.0 + c.ahead, -120.0}}, {2, {300.0 + c.ahead + 300.0, 0.0}}});
    sim.gifts = c.gifts;
    if (c.first_used) sim.used.insert(1);
    Bots bots(1);
    Vec2 in;
    const double lane = settled_lane(bots, sim, &in);
    EXPECT_FLOAT_EQ(in.x, static_cast<float>(c.throttle)) << c.ahead;
    if (c.throttle == 0.3) {
      EXPECT_NEAR(lane, c.first_used ? 0.0 : -120.0, 12.5) << c.ahead;
    }
  }
}

TEST(BotsPilot, StaysOutOfTheWayOfARockAhead) {
  // The wished lane (the road's centre) runs into a rock 100 ahead: the bot keeps 92 clear of it.
  RaceSim sim = sim_with({}, {}, {obstacle(1, ObstacleKind::Rock, {400.0, 0.0})});
  Bots bots(1);
  const double lane = settled_lane(bots, sim);
  EXPECT_GE(std::abs(lane), 92.0);
}

// The band each thing ahead blocks, read from the lane the bot settles on: the candidate lanes lie
// 24 apart at +-12, +-36, +-60, +-84, +-108, ..., so each band below falls between two of them.
TEST(BotsPilot, EachThingAheadBlocksItsOwnBand) {
  struct Case {
    const char* what;
    double lane;  // distance of the chosen lane from the centre line
  };
  for (const Case c : {Case{"rock", 108.0},       // 36 + 30 + 26 = 92
                       Case{"log", 108.0},        // 26 + 30 + 50 = 106
                       Case{"hole", 108.0},       // 55 + 30 + 18 = 103
                       Case{"penguin", 84.0}}) {  // 22 + 30 + 26 = 78, where it will be
    Route r = bare_route();
    const std::string what = c.what;
    if (what == "rock") r.obstacles.push_back(obstacle(1, ObstacleKind::Rock, {400.0, 0.0}));
    if (what == "log") r.obstacles.push_back(obstacle(1, ObstacleKind::Log, {400.0, 0.0}));
    if (what == "hole") r.holes.push_back({1, {400.0, 0.0}, 55.0});
    if (what == "penguin") {
      // At the edge now, on the centre line when the sled gets there (100 ahead at 270).
      Obstacle p = obstacle(1, ObstacleKind::Penguin, {400.0, 0.0});
      p.ph = std::numbers::pi / 2.0;
      p.w = (std::numbers::pi / 2.0) / (100.0 / 270.0);
      r.obstacles.push_back(p);
    }
    RaceSim sim(std::move(r));
    Bots bots(1);
    EXPECT_NEAR(std::abs(settled_lane(bots, sim)), c.lane, 0.5) << what;
  }
}

TEST(BotsDeliverer, WaitsASecondThenThrowsAtTheNearestChimney) {
  const Vec2 chim{500.0, -150.0};
  RaceSim sim = sim_with({house(0, chim), house(1, {900.0, -150.0})});
  Bots bots(3);
  int steps = 0;
  std::optional<BotThrow> th;
  while (!(th = bots.deliverer_throw(sim, DT))) ++steps;
  EXPECT_EQ(steps, 59);  // nothing during the first second
  EXPECT_EQ(th->from, sim.pos);
  EXPECT_LT(th->to.distance_to(chim), 13.0 * 5.0);
  sim.throw_gift(th->from, th->to);
  // The house is not aimed at again until its gift should have landed, plus 0.3 s.
  const double quiet = RaceSim::flight_time(sim.pos.distance_to(chim)) + 0.3;
  for (double t = 0.0; t < quiet - 2 * DT; t += DT) {
    sim.t += DT;
    ASSERT_FALSE(bots.deliverer_throw(sim, DT)) << t;
  }
}

TEST(BotsDeliverer, ThrowsAtMostEvery045Seconds) {
  RaceSim sim = sim_with({house(0, {400.0, -150.0})});
  Bots bots(11);
  double last = -1.0;
  for (int i = 0; i < 600; ++i) {
    sim.t += DT;
    if (auto th = bots.deliverer_throw(sim, DT)) {
      if (last >= 0.0) {
        EXPECT_GE(sim.t - last, 0.45 - 1e-9);
      }
      last = sim.t;
      sim.delivered.clear();  // keep the house wanted
    }
  }
  EXPECT_GT(last, 0.0);
}

TEST(BotsDeliverer, MostlyHoldsBackFromASmokingChimney) {
  House h = house(0, {450.0, -150.0}, HouseKind::Smoke);
  h.period = 1000.0;  // smoking for good
  h.on = 999.0;
  h.phase = 0.0;
  int held = 0, thrown = 0;
  for (int seed = 1; seed <= 200; ++seed) {
    RaceSim sim = sim_with({h});
    Bots bots(seed);
    ASSERT_FALSE(bots.deliverer_throw(sim, 0.99));
    // The first call after the first second decides: a throw now, or a retry in 0.15 s.
    if (auto th = bots.deliverer_throw(sim, 0.02)) {
      ++thrown;
    } else {
      ++held;
    }
  }
  EXPECT_NEAR(held / 200.0, 0.85, 0.08);
  EXPECT_GT(thrown, 0);
}

TEST(BotsDeliverer, WithNoHouseInReachAGoblinGetsAboutHalfTheTries) {
  Route r = bare_route();
  r.goblins.push_back({1000, {450.0, -265.0}, -1});  // head 331 from the sled
  int thrown = 0;
  constexpr int TRIES = 400;
  for (int seed = 1; seed <= TRIES; ++seed) {
    RaceSim sim{Route(r)};
    Bots bots(seed);
    ASSERT_FALSE(bots.deliverer_throw(sim, 0.99));
    if (auto th = bots.deliverer_throw(sim, 0.02)) {
      ++thrown;
      EXPECT_LT(th->to.distance_to({450.0, -295.0}), 13.0 * 6.0);
    }
  }
  EXPECT_NEAR(thrown / double(TRIES), 0.5, 0.08);
}

TEST(BotsDeliverer, DrawsAreRepeatableForASeed) {
  RaceSim a = sim_with({house(0, {500.0, -150.0})});
  RaceSim b = sim_with({house(0, {500.0, -150.0})});
  Bots x(5), y(5);
  std::optional<BotThrow> ta, tb;
  for (int i = 0; i < 60; ++i) {
    ta = x.deliverer_throw(a, DT);
    tb = y.deliverer_throw(b, DT);
  }
  ASSERT_TRUE(ta && tb);
  EXPECT_EQ(ta->to, tb->to);
}
