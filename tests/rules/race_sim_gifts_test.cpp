/*
 * Exercises throwing gifts in the race simulation, from the moment a throw is accepted to what its
 * landing hits, and then the goblins and their snowballs. A test builds a bare road, adds the
 * items it needs, moves the route into RaceSim and sets the public state by hand before stepping.
 * Events gather in sim.events, and run hands them back and leaves that list empty, so a test that
 * calls throw_gift itself clears the list before it looks at landings. Several landing tests skip
 * the throw and push a flight that is already due.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rules/race_sim.h"
#include "sim_fixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// From the sled's start at (300, 0) this is 150 across and 150 up, a throw of about 212. That is
// well inside the longest throw of 410 and takes 0.42 + 212 / 1100, about 0.61 s.
const Vec2 CHIM{450.0, -150.0};

// A bare road with one house whose chimney stands at CHIM.
RaceSim with_house(HouseKind kind = HouseKind::Normal) {
  Route r = bare_route();
  // Items go in before the route is moved into the sim. The house gets id 0, which the tests look
  // for in delivered and in the events' h.
  r.houses.push_back(house(0, CHIM, kind));
  return RaceSim(std::move(r));
}

// Steps until every gift in the air has come down; returns what the landings reported.
std::vector<SimEvent> land_all(RaceSim& sim) {
  std::vector<SimEvent> log;
  // The check of over matters: a finished race no longer steps, so a gift still in the air would
  // keep this loop going forever.
  while (!sim.flights.empty() && !sim.over) {
    const auto l = run(sim, DT);
    log.insert(log.end(), l.begin(), l.end());
  }
  return log;
}

}  // namespace

TEST(RaceSimThrow, CooldownHoldsBackAQuickSecondThrow) {
  RaceSim sim = with_house();
  sim.t = 1.0;
  ASSERT_TRUE(sim.throw_gift(sim.pos, {350.0, 0.0}));
  sim.events.clear();
  sim.t = 1.2;
  EXPECT_FALSE(sim.can_throw());
  // A refused throw leaves no trace: no gift is spent, no event is written and no id is used up,
  // which is why the next accepted throw gets id 2.
  EXPECT_FALSE(sim.throw_gift(sim.pos, {350.0, 0.0}));
  EXPECT_EQ(sim.gifts, 9);
  EXPECT_TRUE(sim.events.empty());
  // The very moment the cooldown ends already counts as ready.
  sim.t = 1.0 + RaceSim::COOLDOWN;
  EXPECT_TRUE(sim.throw_gift(sim.pos, {350.0, 0.0}));
  EXPECT_EQ(sim.gifts, 8);
  EXPECT_EQ(sim.stats.throws, 2);
  ASSERT_EQ(sim.flights.size(), 2u);
  EXPECT_EQ(sim.flights[0].id, 1);
  EXPECT_EQ(sim.flights[1].id, 2);
}

TEST(RaceSimThrow, WhenAThrowIsRefusedOrAccepted) {
  struct Case {
    const char* state;
    bool accepted;
  };
  const double nan = std::nan("");
  for (const Case c : {Case{"no gifts", false}, Case{"finished", false}, Case{"time up", false},
                       Case{"sinking", false}, Case{"not a number", false}, Case{"stunned", true},
                       Case{"in the air", true}}) {
    RaceSim sim = with_house();
    const std::string s = c.state;
    Vec2 to{400.0, 0.0};
    if (s == "no gifts") sim.gifts = 0;
    if (s == "finished") {
      // Put on the finish line, the sled is finished by the one step that follows. That step's
      // event is taken out by run, so the check for empty events below sees only the throw.
      sim.pos.x = static_cast<float>(sim.route().length);
      sim.pos.y = static_cast<float>(sim.route().center(sim.route().length));
      run(sim, DT);
    }
    if (s == "time up") {
      sim.t = 180.0;
      run(sim, DT);
    }
    if (s == "sinking") sim.splash = 1.0;
    if (s == "not a number") to = {nan, 0.0};
    if (s == "stunned") sim.stun = 0.5;
    if (s == "in the air") sim.air = 0.5;
    // Read after the state is set up, because one case has already emptied the sack.
    const int gifts = sim.gifts;
    EXPECT_EQ(sim.throw_gift(sim.pos, to), c.accepted) << s;
    EXPECT_EQ(sim.gifts, c.accepted ? gifts - 1 : gifts) << s;
    EXPECT_EQ(sim.events.empty(), !c.accepted) << s;
  }
}

TEST(RaceSimThrow, LongThrowsStopAt410) {
  RaceSim sim = with_house();
  ASSERT_TRUE(sim.throw_gift({300.0, 0.0}, {1300.0, 0.0}));
  ASSERT_EQ(sim.events.size(), 1u);
  const SimEvent& e = sim.events[0];
  EXPECT_EQ(e.k, EventKind::Throw);
  // The target is 1000 away and is pulled back along the same line to 300 + 410 = 710. The flight
  // time follows the shortened distance: 0.42 + 410 / 1100 is about 0.79 s, where 1000 would give
  // 1.33 s.
  EXPECT_FLOAT_EQ(e.to.x, 710.0f);
  EXPECT_FLOAT_EQ(e.to.y, 0.0f);
  EXPECT_NEAR(e.T, 0.42 + 410.0 / 1100.0, 1e-6);
  EXPECT_EQ(sim.flights[0].to, e.to);
}

TEST(RaceSimThrow, SmokeIsJudgedAtAClampedLandingTime) {
  struct Case {
    double tl;  // relative to the throw; -1 for none
    double judged;
  };
  // For a throw of 100 this is 0.42 + 100 / 1100, about 0.51 s. The judged time may lie from 0.6 s
  // before the throw to 0.2 s after the landing, here -0.6 to 0.71; 0.3 is inside and stays as it
  // is.
  const double T = RaceSim::flight_time(100.0);
  for (const Case c : {Case{-1.0, T}, Case{-5.0, -0.6}, Case{100.0, T + 0.2}, Case{0.3, 0.3}}) {
    RaceSim sim = with_house();
    sim.t = 10.0;
    // -1 means no time was given and must be passed on as it is. Added to the clock it would
    // become 9.0, a real time that gets clamped to 9.4.
    const double tl = c.tl == -1.0 ? -1.0 : sim.t + c.tl;
    ASSERT_TRUE(sim.throw_gift({300.0, 0.0}, {400.0, 0.0}, tl));
    EXPECT_NEAR(sim.flights[0].tl - sim.t, c.judged, 1e-9) << c.tl;
    // Only the smoke is judged at the other time; the gift itself still lands after the full
    // flight.
    EXPECT_NEAR(sim.flights[0].t0 + sim.flights[0].T - sim.t, T, 1e-9);
  }
}

TEST(RaceSimThrow, AGuestThrowKeepsItsOwnId) {
  RaceSim sim = with_house();
  // An id passed in does not move the sim's own counter, so the next throw without one still gets
  // 1.
  ASSERT_TRUE(sim.throw_gift(sim.pos, CHIM, -1.0, 100001));
  // Gets past the cooldown, which would refuse the second throw.
  sim.t += 1.0;
  ASSERT_TRUE(sim.throw_gift(sim.pos, CHIM));
  EXPECT_EQ(sim.flights[0].id, 100001);
  EXPECT_EQ(sim.flights[1].id, 1);
}

TEST(RaceSimThrow, AirborneDeliveryScoresHalfAsMuchAgain) {
  RaceSim sim = with_house();
  // The jump is over after 0.5 s while the gift needs about 0.61 s, so the bonus depends on the
  // sled being airborne at the throw, not at the landing.
  sim.air = 0.5;
  ASSERT_TRUE(sim.throw_gift(sim.pos, CHIM));
  sim.events.clear();
  const auto log = land_all(sim);
  ASSERT_EQ(count(log, EventKind::Deliver), 1);
  // The sled's own touchdown may be in the log too, but land_all stops with the step that empties
  // the air, so the delivery comes last.
  const SimEvent& d = log.back();
  EXPECT_EQ(d.pts, 150);
  EXPECT_TRUE(d.air);
  EXPECT_EQ(d.h, 0);
  EXPECT_EQ(d.pos, CHIM);
  EXPECT_EQ(sim.score, 150);
  EXPECT_EQ(sim.stats.aerial, 1);
  EXPECT_TRUE(sim.delivered.contains(0));
}

TEST(RaceSimThrow, PointsOfADelivery) {
  struct Case {
    int combo_after;
    bool star;
    bool air;
    int pts;
  };
  // 100 for the gift, 20 for each combo step after the first up to 100 more, 150 for a star, and
  // the sum times 1.5 from the air. Combo 2 with both gives (100 + 20 + 150) * 1.5 = 405; combo 9
  // earns no more than combo 6.
  for (const Case c :
       {Case{1, false, false, 100}, Case{2, false, false, 120}, Case{5, false, false, 180},
        Case{6, false, false, 200}, Case{9, false, false, 200}, Case{1, true, false, 250},
        Case{3, true, false, 290}, Case{6, true, false, 350}, Case{1, false, true, 150},
        Case{4, false, true, 240}, Case{6, false, true, 300}, Case{2, true, true, 405},
        Case{6, true, true, 525}}) {
    RaceSim sim = with_house(c.star ? HouseKind::Star : HouseKind::Normal);
    // The delivery raises the combo before it counts the points, so the sim starts one lower.
    sim.combo = c.combo_after - 1;
    // The fields are id, from, to, t0, T, air and tl. With t0 and T both zero the flight is due in
    // the first step.
    sim.flights.push_back({1, CHIM, CHIM, 0.0, 0.0, c.air, 0.0});
    const auto log = run(sim, DT);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].k, EventKind::Deliver);
    EXPECT_EQ(log[0].pts, c.pts) << c.combo_after << c.star << c.air;
    EXPECT_EQ(log[0].combo, c.combo_after);
    EXPECT_EQ(log[0].star, c.star);
    EXPECT_EQ(sim.stats.best_combo, c.combo_after);
  }
}

TEST(RaceSimThrow, SecondGiftIntoTheSameChimneyInOneStepIsAMiss) {
  RaceSim sim = with_house();
  sim.flights.push_back({1, CHIM, CHIM, 0.0, 0.0, false, 0.0});
  // 3 off the chimney would be a delivery on its own. Flights are resolved in order, so the first
  // gift has closed the chimney by the time this one is judged.
  sim.flights.push_back({2, CHIM, CHIM + Vec2{3.0, 0.0}, 0.0, 0.0, false, 0.0});
  const auto log = run(sim, DT);
  EXPECT_EQ(kinds(log), (std::vector<EventKind>{EventKind::Deliver, EventKind::Miss}));
  EXPECT_EQ(sim.combo, 0);
  EXPECT_EQ(sim.stats.misses, 1);
  EXPECT_EQ(sim.score, 100);
}

TEST(RaceSimThrow, SmokingChimneyBurnsTheGiftAndStaysOpen) {
  Route r = bare_route();
  House h = house(0, CHIM, HouseKind::Smoke);
  h.period = 3.0;  // smoking for the first 1.4 s of every 3
  h.on = 1.4;
  h.phase = 0.0;
  r.houses.push_back(h);
  RaceSim sim(std::move(r));
  sim.combo = 3;
  ASSERT_TRUE(sim.throw_gift(sim.pos, CHIM));  // lands at about 0.6 s: smoking
  sim.events.clear();
  auto log = land_all(sim);
  ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::Burn});
  EXPECT_EQ(log[0].h, 0);
  EXPECT_EQ(sim.combo, 0);
  EXPECT_EQ(sim.stats.burned, 1);
  EXPECT_FALSE(sim.delivered.contains(0));
  // By 1.5 s the sled is near x 705, so the throw back is about 296 long and flies 0.69 s. It
  // lands near 2.19 s, in the clear part between 1.4 and 3.
  run(sim, 1.5 - sim.t);
  ASSERT_TRUE(sim.throw_gift(sim.pos, CHIM));  // lands after 2.0 s: smoke is off
  sim.events.clear();
  log = land_all(sim);
  ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::Deliver});
  EXPECT_TRUE(sim.delivered.contains(0));
}

TEST(RaceSimThrow, ChimneyWinsOverAGoblinAndHatsFallOnAMiss) {
  Route r = bare_route();
  r.houses.push_back(house(0, CHIM));
  r.goblins.push_back({1000, CHIM + Vec2{10.0, 30.0}, -1});  // head 10 from the chimney
  r.obstacles.push_back(obstacle(4, ObstacleKind::Snowman, {800.0, 100.0}));
  RaceSim sim(std::move(r));
  sim.combo = 1;
  // 5 from the chimney and 5 from the goblin's head: the chimney is asked first.
  sim.flights.push_back({1, CHIM, CHIM + Vec2{5.0, 0.0}, 0.0, 0.0, false, 0.0});
  // 2 from the head and 12 from the chimney, which the first gift has closed, so the goblin takes
  // it.
  sim.flights.push_back({2, CHIM, CHIM + Vec2{12.0, 0.0}, 0.0, 0.0, false, 0.0});
  sim.flights.push_back({3, CHIM, {800.0, 62.0}, 0.0, 0.0, false, 0.0});
  sim.flights.push_back({4, CHIM, CHIM + Vec2{12.0, 0.0}, 0.0, 0.0, false, 0.0});  // out already
  const auto log = run(sim, DT);
  ASSERT_EQ(kinds(log), (std::vector<EventKind>{EventKind::Deliver, EventKind::GoblinKo,
                                                EventKind::Hat, EventKind::Miss}));
  EXPECT_EQ(log[1].g, 1000);
  EXPECT_EQ(log[1].id, 2);
  EXPECT_EQ(log[2].o, 4);
  // The combo goes from 1 to 2, so the delivery brings 100 + 20; a knocked-out goblin is a flat
  // 50.
  EXPECT_EQ(sim.score, 120 + 50);
  EXPECT_EQ(sim.combo, 0);  // the knock-out kept it, the miss broke it
  EXPECT_TRUE(sim.used.contains(1000));
  EXPECT_TRUE(sim.used.contains(4));
  EXPECT_EQ(sim.stats.hats, 1);
  // A hat counts as a miss as well, so flights 3 and 4 make two.
  EXPECT_EQ(sim.stats.misses, 2);
  EXPECT_EQ(sim.stats.goblins, 1);
}

TEST(RaceSimThrow, TargetHouseNeedsAFreeChimneyCloseBy) {
  Route r = bare_route();
  r.houses.push_back(house(0, CHIM));
  r.houses.push_back(house(1, CHIM + Vec2{200.0, 0.0}, HouseKind::Star));
  RaceSim sim(std::move(r));
  // The reach is about 30 around an ordinary chimney and about 25 around a star's. The houses
  // stand 200 apart, so at no point here do two compete.
  EXPECT_EQ(sim.target_house(CHIM + Vec2{29.0, 0.0})->id, 0);
  EXPECT_EQ(sim.target_house(CHIM + Vec2{31.0, 0.0}), nullptr);
  EXPECT_EQ(sim.target_house(CHIM + Vec2{224.0, 0.0})->id, 1);
  EXPECT_EQ(sim.target_house(CHIM + Vec2{226.0, 0.0}), nullptr);
  sim.delivered.insert(0);
  EXPECT_EQ(sim.target_house(CHIM), nullptr);
}

TEST(RaceSimGoblins, WakeAt650AndThrowAfterASecond) {
  Route r = bare_route();
  r.goblins.push_back({1000, {1000.0, -265.0}, -1});
  RaceSim sim(std::move(r));
  sim.splash = 1000.0;  // sinking: the sled stays put, the goblins do not care
  sim.vel = {};
  EXPECT_EQ(count(run(sim, 3.0), EventKind::Ball), 0);  // 700 ahead: asleep
  // Exactly 650 ahead now, which is enough to wake it. The 3 s asleep must not count towards the
  // second before its first throw.
  sim.pos.x = 350.0;
  const double woke = sim.t;
  double first = -1.0;
  // Two seconds at most, so a goblin that stays quiet fails the test instead of hanging it.
  for (int i = 0; i < 120 && first < 0.0; ++i) {
    const auto log = run(sim, DT);
    if (count(log, EventKind::Ball) > 0) {
      first = sim.t;
      // The ball leaves from 50 above the goblin's position: -265 - 50 = -315.
      EXPECT_EQ(log[0].from, (Vec2{1000.0, -315.0}));
      EXPECT_NEAR(log[0].T, 0.95, 1e-12);
      // Aimed where the (still) sled will be, give or take 30.
      EXPECT_LE(std::abs(log[0].to.x - sim.pos.x), 30.0);
      EXPECT_LE(std::abs(log[0].to.y - sim.pos.y), 30.0);
    }
  }
  EXPECT_NEAR(first - woke, 1.0, DT + 1e-9);
}

TEST(RaceSimGoblins, KnockedOutGoblinStopsButItsSnowballStillLands) {
  for (bool knock_out : {true, false}) {
    Route r = bare_route();
    r.goblins.push_back({1000, {900.0, -265.0}, -1});
    RaceSim sim(std::move(r));
    sim.stun = 100.0;  // crawling at 90, so the goblin stays awake throughout
    sim.vel.x = 90.0;
    auto log = run(sim, 1.05);
    ASSERT_EQ(count(log, EventKind::Ball), 1);
    const Vec2 head{900.0, -295.0};
    if (knock_out) {
      // The gift flies 100, about 0.51 s, and lands near 1.56 s. The ball thrown at about 1.0 s
      // comes down at 1.95 s, so it is still in the air when its goblin is knocked out.
      ASSERT_TRUE(sim.throw_gift(head + Vec2{0.0, 100.0}, head));
    }
    log = run(sim, 5.0);
    EXPECT_EQ(count(log, EventKind::GoblinKo), knock_out ? 1 : 0);
    if (knock_out) {
      // The aim strays by up to 30, so the ball may hit or miss, but it has to be resolved exactly
      // once.
      EXPECT_EQ(count(log, EventKind::BallHit) + count(log, EventKind::BallMiss), 1);
      EXPECT_EQ(count(log, EventKind::Ball), 0);
    } else {
      EXPECT_GE(count(log, EventKind::Ball), 1);  // the same goblin, left alone, throws again
    }
  }
}

TEST(RaceSimGoblins, SnowballHitsOnlyASledOnTheGround) {
  struct Case {
    const char* state;
    bool hit;
  };
  for (const Case c : {Case{"ground", true}, Case{"air", false}, Case{"sinking", false},
                       Case{"invulnerable", false}}) {
    RaceSim sim(bare_route());
    const std::string s = c.state;
    if (s == "air") sim.air = 0.5;
    if (s == "sinking") sim.splash = 0.5;
    if (s == "invulnerable") sim.invuln = 0.5;
    sim.combo = 3;
    // One step at 270 carries the sled 4.5 forward, and balls are judged after the move. A sinking
    // sled stays where it is.
    const Vec2 at = s == "sinking" ? sim.pos : sim.pos + Vec2{4.5, 0.0};  // where the sled will be
    sim.balls.push_back({5, {0.0, 0.0}, at, 0.0, 0.0});
    const auto log = run(sim, DT);
    ASSERT_EQ(log.size(), 1u) << s;
    EXPECT_EQ(log[0].k, c.hit ? EventKind::BallHit : EventKind::BallMiss) << s;
    if (c.hit) {
      EXPECT_EQ(log[0].lost, 1);
      EXPECT_EQ(log[0].pos, sim.pos);
      EXPECT_EQ(sim.gifts, 9);
      EXPECT_EQ(sim.combo, 0);
      EXPECT_NEAR(sim.stun, 0.6, 1e-12);
      EXPECT_NEAR(sim.invuln, 1.0, 1e-12);
      EXPECT_FLOAT_EQ(sim.vel.x, 270.0f * 0.6f);
    } else {
      // A miss reports where the ball came down, a hit where the sled is.
      EXPECT_EQ(log[0].pos, at);
      EXPECT_EQ(sim.gifts, 10);
    }
  }
}
