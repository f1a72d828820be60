/*
 * Exercises the driving side of the race simulation: speed, turbo, crashes, holes, ramps, road
 * edges, the finish and the stars, and then the check on results from elsewhere and the copying of
 * a whole race. A test places items on a bare road, moves the route into RaceSim, sets its state
 * directly and lets run step it and return the events. Where step is called directly, its events
 * stay in sim.events until someone clears them. Many expected values depend on the sled starting
 * at (300, 0) with a speed of 270.
 */
#include "rules/race_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "rules/bots.h"
#include "sim_fixture.h"

using namespace tavro;
using namespace tavro::testing;

TEST(RaceSim, StartsOnTheStraightAtRest) {
  RaceSim sim(bare_route());
  EXPECT_EQ(sim.pos, (Vec2{300.0, 0.0}));
  // The sled is already moving at 270, the speed that no throttle settles at.
  EXPECT_EQ(sim.vel, (Vec2{270.0, 0.0}));
  EXPECT_EQ(sim.gifts, 10);
  EXPECT_EQ(sim.time_left(), 180.0);
  EXPECT_EQ(sim.progress(), 0.0);
}

TEST(RaceSim, ThrottleSettlesTheSpeed) {
  struct Case {
    double throttle;
    double speed;
  };
  // Throttle adds up to 180 to the resting 270 and braking takes off up to 160: 270 + 0.25 * 180 =
  // 315, and 270 - 160 = 110.
  for (const Case c : {Case{0.0, 270.0}, Case{1.0, 450.0}, Case{-1.0, 110.0}, Case{0.25, 315.0}}) {
    RaceSim sim(bare_route());
    sim.pilot_in = {c.throttle, 0.0};
    run(sim, 3.0);
    EXPECT_FLOAT_EQ(sim.vel.x, c.speed) << c.throttle;
  }
}

TEST(RaceSim, TurboPadDrivesTowards580) {
  Route r = bare_route();
  r.turbos.push_back({1, {420.0, 0.0}});
  RaceSim sim(std::move(r));
  std::vector<SimEvent> log;
  double top = 0.0;
  bool measured = false;
  while (sim.t < 3.0) {
    const double before = sim.vel.x;
    const auto step_log = run(sim, DT);
    // The step that touches the pad is left out, since its speed had already changed at the
    // ordinary rate when the turbo began. Only the first full turbo step is measured, because
    // later ones run into the top speed.
    if (sim.turbo > 0.0 && !measured && count(step_log, EventKind::Turbo) == 0) {
      EXPECT_NEAR(sim.vel.x - before, 800.0 * DT, 1e-3);  // 2.5 times ACC on turbo
      measured = true;
    }
    top = std::max(top, double(sim.vel.x));
    log.insert(log.end(), step_log.begin(), step_log.end());
  }
  EXPECT_TRUE(measured);
  EXPECT_EQ(count(log, EventKind::Turbo), 1);
  EXPECT_FLOAT_EQ(top, 580.0f);
  EXPECT_LE(sim.turbo, 0.0);
  EXPECT_LT(sim.vel.x, 400.0);  // slowing back towards 270 once the turbo ran out
}

TEST(RaceSim, FinishGivesTheTimeBonusAndEndsAfterTheRunOut) {
  RaceSim sim(bare_route());
  // One short of the line, so a single step of 4.5 crosses it.
  const double x = sim.route().length - 1.0;
  sim.pos = {x, sim.route().center(x)};
  sim.t = 119.5 - DT;  // 60.5 s left after the step
  auto log = run(sim, DT);
  ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::Finish});
  // Ten points for each whole second left: 60.5 s count as 60, not as 605 points.
  EXPECT_EQ(log[0].bonus, 600);
  EXPECT_EQ(sim.score, 600);
  EXPECT_TRUE(sim.finished);
  EXPECT_FALSE(sim.can_throw());

  log = run(sim, 2.0);
  ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::End});
  // The race goes on for 1.4 s after the line. The end falls on a whole step, so the clock may be
  // off by one.
  EXPECT_NEAR(sim.t, 119.5 + 1.4, 1.5 * DT);
  EXPECT_NEAR(log[0].result.time, 120.9, 1e-9);
  EXPECT_TRUE(log[0].result.finished);
  EXPECT_EQ(log[0].result.score, 600);
  // The bonus is fixed at the line; the time spent running out does not lower it.
  EXPECT_EQ(log[0].result.bonus, 600);
  EXPECT_FLOAT_EQ(sim.vel.x, 120.0f);  // the run-out speed
}

TEST(RaceSim, TimeUpEndsOnTheNextStepWithAtMostTwoStars) {
  RaceSim sim(bare_route(0, true));
  // Half a step short of the limit, so the next step passes it and reports only the time-up. The
  // end comes one step later.
  sim.t = 180.0 - 0.5 * DT;
  sim.stats.deliveries = static_cast<int>(sim.route().houses.size());  // every house delivered
  auto log = run(sim, DT);
  ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::Timeup});
  EXPECT_FALSE(sim.over);
  log = run(sim, DT);
  ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::End});
  EXPECT_TRUE(sim.over);
  EXPECT_FALSE(log[0].result.finished);
  EXPECT_EQ(log[0].result.stars, 2);
  // The result holds the limit itself, although the clock has run past it by now.
  EXPECT_EQ(log[0].result.time, 180.0);
}

TEST(RaceSim, StarsFollowTheShareOfHousesDelivered) {
  struct Case {
    int delivered;  // of 18
    bool finished;
    int stars;
  };
  // As shares of 18 houses: 6 is 0.33 and earns nothing, 7 is 0.39 and earns one star, 11 is 0.61
  // and earns two. 15 is 0.83 and still two, 16 is 0.89 and three, but the third star also needs a
  // finish.
  for (const Case c : {Case{6, true, 0}, Case{7, true, 1}, Case{11, false, 2}, Case{16, true, 3},
                       Case{16, false, 2}, Case{15, true, 2}}) {
    RaceSim sim(bare_route(0, true));
    // The stars are worked out from this count, so the set of delivered houses can stay empty.
    sim.stats.deliveries = c.delivered;
    sim.finished = c.finished;
    EXPECT_EQ(sim.stars(), c.stars) << c.delivered << " " << c.finished;
  }
}

TEST(RaceSim, StepAfterEndChangesNothing) {
  RaceSim sim(bare_route());
  sim.t = 180.0;
  // The first step reports the time-up and the second ends the race.
  run(sim, 2 * DT);
  ASSERT_TRUE(sim.over);
  const double t = sim.t;
  const Vec2 p = sim.pos;
  sim.pilot_in = {1.0, 1.0};
  sim.step(DT);
  EXPECT_EQ(sim.t, t);
  EXPECT_EQ(sim.pos, p);
  EXPECT_TRUE(sim.events.empty());
}

// Gifts lost by a crash (one, if any), a fall into a hole (up to two) and what a depot gives.
TEST(RaceSim, GiftsLostAndGained) {
  struct Case {
    const char* what;
    int gifts;
    int lost;  // or gifts added, for a depot
    int after;
  };
  // A depot gives six gifts but fills the sack to 15 at most: 4 becomes 10, and 12 becomes 15 with
  // only 3 added. With a full sack it is still used up and reports 0.
  for (const Case c : {Case{"rock", 0, 0, 0}, Case{"rock", 4, 1, 3}, Case{"hole", 1, 1, 0},
                       Case{"hole", 5, 2, 3}, Case{"hole", 0, 0, 0}, Case{"depot", 12, 3, 15},
                       Case{"depot", 15, 0, 15}, Case{"depot", 4, 6, 10}}) {
    Route r = bare_route();
    const std::string what = c.what;
    if (what == "rock") r.obstacles.push_back(obstacle(3, ObstacleKind::Rock, {420.0, 0.0}));
    if (what == "hole") r.holes.push_back({3, {420.0, 0.0}, 50.0});
    if (what == "depot") r.depots.push_back({3, {420.0, 0.0}});
    RaceSim sim(std::move(r));
    sim.gifts = c.gifts;
    sim.combo = 4;
    // The item at 420 is reached in under half a second. One second is also too short for a second
    // crash, as the sled is invulnerable for 1.3 s, and for the respawn after a hole, so exactly
    // one event is expected.
    const auto log = run(sim, 1.0);
    SCOPED_TRACE(::testing::Message() << what << " with " << c.gifts);
    ASSERT_EQ(log.size(), 1u);
    const SimEvent& e = log[0];
    EXPECT_EQ(sim.gifts, c.after);
    if (what == "depot") {
      EXPECT_EQ(e.k, EventKind::Depot);
      EXPECT_EQ(e.add, c.lost);
      EXPECT_TRUE(sim.used.contains(3));
      EXPECT_EQ(sim.combo, 4);
    } else {
      EXPECT_EQ(e.k, what == "rock" ? EventKind::Crash : EventKind::Splash);
      EXPECT_EQ(e.lost, c.lost);
      EXPECT_EQ(sim.combo, 0);
    }
  }
}

TEST(RaceSim, PenguinCrashCostsNoGiftAndKnocksItAway) {
  Route r = bare_route();
  Obstacle p = obstacle(5, ObstacleKind::Penguin, {420.0, 0.0});
  p.w = 0.0;  // standing still on the centre line
  p.ph = 0.0;
  r.obstacles.push_back(p);
  RaceSim sim(std::move(r));
  const auto log = run(sim, 3.0);
  ASSERT_EQ(count(log, EventKind::Crash), 1);
  EXPECT_EQ(log[0].kind, ObstacleKind::Penguin);
  EXPECT_EQ(log[0].lost, 0);
  EXPECT_EQ(sim.gifts, 10);
  // Once used, the penguin is out of the way, so the sled can go straight through it without
  // crashing again.
  EXPECT_TRUE(sim.used.contains(5));
  EXPECT_EQ(sim.stats.penguins, 1);
  EXPECT_EQ(sim.stats.crashes, 1);
  EXPECT_GT(sim.pos.x, 500.0);  // passed through it
}

// A log lies on a slant: three circles at (-38, 13), (0, 0) and (38, -13) from its "pos", taken in
// that order. The crash reports the circle hit, and the sled is pushed out of that one.
TEST(RaceSim, ALogIsThreeCirclesOnASlant) {
  struct Case {
    double y;  // the sled's line, straight along the road
    Vec2 hit;
  };
  for (const Case c :
       {Case{-63.0, {458.0, -13.0}}, Case{63.0, {382.0, 13.0}}, Case{0.0, {382.0, 13.0}}}) {
    Route r = bare_route();
    r.obstacles.push_back(obstacle(4, ObstacleKind::Log, {420.0, 0.0}));
    RaceSim sim(std::move(r));
    sim.pos.y = static_cast<float>(c.y);
    const auto log = run(sim, 1.0);
    ASSERT_EQ(count(log, EventKind::Crash), 1) << c.y;
    EXPECT_EQ(log[0].kind, ObstacleKind::Log);
    EXPECT_EQ(log[0].id, 4);
    EXPECT_EQ(log[0].pos, c.hit) << c.y;
    EXPECT_EQ(log[0].lost, 1);
  }
}

// What a crash does to the sled at once: a rock stuns it, nearly stops it and (being pushed out of
// the rock head-on) bounces it back at a fifth of the speed left; a penguin stuns it briefly and
// is passed through.
TEST(RaceSim, CrashesStunAndSlowTheSled) {
  struct Case {
    ObstacleKind kind;
    double stun;
    double vx;
  };
  // The rock leaves 270 * 0.35 = 94.5, which the bounce turns into -18.9. The penguin leaves 270 *
  // 0.65 = 175.5.
  for (const Case c : {Case{ObstacleKind::Rock, 0.85, 270.0 * 0.35 * (1.0 - 1.2)},
                       Case{ObstacleKind::Penguin, 0.45, 270.0 * 0.65}}) {
    Route r = bare_route();
    Obstacle o = obstacle(1, c.kind, {420.0, 0.0});
    o.w = 0.0;  // a penguin standing on the centre line
    r.obstacles.push_back(o);
    RaceSim sim(std::move(r));
    // One step at a time, so the checks see the very step of the crash, before the stun and the
    // invulnerability start to run down.
    std::vector<SimEvent> log;
    while (log.empty()) log = run(sim, DT);
    ASSERT_EQ(kinds(log), std::vector<EventKind>{EventKind::Crash});
    EXPECT_DOUBLE_EQ(sim.stun, c.stun);
    EXPECT_DOUBLE_EQ(sim.invuln, 1.3);
    EXPECT_NEAR(sim.vel.x, c.vx, 1e-3) << obstacle_kind_name(c.kind);
    EXPECT_EQ(sim.vel.y, 0.0f);  // level with it: no sideways kick
  }
}

TEST(RaceSim, InvulnerableSledIsPushedOutOfRocksWithoutCrashing) {
  Route r = bare_route();
  // 20 off the sled's line, so being pushed out also moves it sideways around the rock.
  r.obstacles.push_back(obstacle(1, ObstacleKind::Rock, {420.0, 20.0}));
  RaceSim sim(std::move(r));
  sim.invuln = 10.0;
  for (int i = 0; i < 120; ++i) {
    const auto log = run(sim, DT);
    EXPECT_EQ(count(log, EventKind::Crash), 0);
    // 66 is the distance at which sled and rock just touch; the small allowance covers positions
    // being kept as floats.
    EXPECT_GE(sim.pos.distance_to({420.0, 20.0}), 66.0 - 1e-3);
  }
  EXPECT_EQ(sim.stats.crashes, 0);
  EXPECT_EQ(sim.gifts, 10);
}

TEST(RaceSim, InvulnerableSledCrossesHoles) {
  Route r = bare_route();
  r.holes.push_back({2, {400.0, 0.0}, 60.0});
  RaceSim sim(std::move(r));
  // The hole ends at 460, which the sled reaches after about 0.6 s, while it is still protected.
  sim.invuln = 1.0;
  EXPECT_TRUE(run(sim, 1.0).empty());
  EXPECT_GT(sim.pos.x, 500.0);
}

TEST(RaceSim, OverlappedObstaclesCrashOnce) {
  Route r = bare_route();
  r.obstacles.push_back(obstacle(1, ObstacleKind::Rock, {400.0, 0.0}));
  r.obstacles.push_back(obstacle(2, ObstacleKind::Snowman, {400.0, 0.0}));
  RaceSim sim(std::move(r));
  const auto log = run(sim, 1.0);
  ASSERT_EQ(count(log, EventKind::Crash), 1);
  // The obstacle listed first takes the crash. The invulnerability it gives covers the second one,
  // so only one gift is lost.
  EXPECT_EQ(log[0].id, 1);
  EXPECT_EQ(sim.gifts, 9);
}

TEST(RaceSim, InTheAirItemsHaveNoEffect) {
  Route r = bare_route();
  r.ramps.push_back({1, {330.0, 0.0}});
  r.holes.push_back({2, {420.0, 0.0}, 60.0});
  r.obstacles.push_back(obstacle(3, ObstacleKind::Rock, {460.0, 0.0}));
  r.turbos.push_back({4, {500.0, 0.0}});
  r.depots.push_back({5, {530.0, 0.0}});
  RaceSim sim(std::move(r));
  // In 0.9 s the sled gets to about 300 + 243 = 543, past the last item, with the jump still going
  // on.
  const auto log = run(sim, 0.9);
  EXPECT_EQ(kinds(log), std::vector<EventKind>{EventKind::Jump});
  EXPECT_GT(sim.air, 0.0);
  EXPECT_GT(sim.pos.x, 530.0);
}

TEST(RaceSim, InTheAirTheEdgesStillHold) {
  RaceSim sim(bare_route());
  sim.air = 5.0;
  sim.vel.y = 380.0;
  sim.pilot_in = {0.0, 1.0};
  const auto log = run(sim, 1.0);
  EXPECT_GE(count(log, EventKind::Bank), 1);
  // The sled's centre is stopped at 225 - 30 + 4 = 199 from the middle of the road.
  EXPECT_LE(sim.pos.y, 225.0 - 30.0 + 4.0 + 1e-3);
}

TEST(RaceSim, BankingIsReportedTwiceASecondAtMostAndSlowsTheSled) {
  RaceSim sim(bare_route());
  sim.pos.y = 199.0;
  sim.vel.y = 200.0;
  sim.step(DT);
  EXPECT_FLOAT_EQ(sim.vel.x, 270.0f * 0.97f);
  // The move takes it past 199 and the bank puts it back, at the cost of 3 % of its forward speed.
  EXPECT_EQ(sim.pos.y, 199.0f);
  // step was called directly, so its bank is still in the list. It is counted by hand as the first
  // entry of banks instead.
  sim.events.clear();
  sim.pilot_in = {0.0, 1.0};
  std::vector<double> banks = {sim.t};
  for (int i = 0; i < 180; ++i) {
    if (count(run(sim, DT), EventKind::Bank) > 0) banks.push_back(sim.t);
  }
  // Steering into the edge for 3 s with one report every half second at most: the first plus at
  // least five more.
  EXPECT_GE(banks.size(), 6u);
  for (size_t i = 1; i < banks.size(); ++i) EXPECT_GE(banks[i] - banks[i - 1], 0.5 - 1e-9);
}

TEST(RaceSim, SinkingKeepsTheTurboAndEndsInARespawn) {
  Route r = bare_route();
  r.holes.push_back({1, {330.0, 0.0}, 50.0});
  RaceSim sim(std::move(r));
  // The sled starts inside the hole's radius of 50, so it sinks straight away with most of this
  // turbo left.
  sim.turbo = 1.0;
  auto log = run(sim, 0.2);
  ASSERT_EQ(count(log, EventKind::Splash), 1);
  EXPECT_FALSE(sim.can_throw());
  // Taken after the splash. The turbo must stand still while the sled sinks and run down again
  // only after the respawn.
  const double turbo_left = sim.turbo;
  const Vec2 sunk = sim.pos;
  log = run(sim, 1.7);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sim.pos, sunk);  // neither moves nor collides while sinking
  EXPECT_EQ(sim.turbo, turbo_left);
  log = run(sim, 0.3);
  ASSERT_EQ(count(log, EventKind::Respawn), 1);
  EXPECT_GT(sim.invuln, 1.3);
  EXPECT_LT(sim.turbo, turbo_left);
  EXPECT_GT(sim.vel.x, 150.0);  // the turbo runs on after the respawn
}

TEST(RaceSim, ShareOfTheRouteAndHeightOfAJump) {
  RaceSim sim(bare_route());
  sim.pos.x = 600.0 + (sim.route().length - 600.0) / 2.0;
  EXPECT_NEAR(sim.progress(), 0.5, 1e-6);
  // Halfway through a jump the sled is at its highest, 70 above the road.
  sim.air = RaceSim::AIR_TIME / 2.0;
  EXPECT_NEAR(sim.air_z(), 70.0, 1e-9);
}

// Everything one step can report, in the order the step reports it.
TEST(RaceSim, EventsOfOneStepComeInTheirOrder) {
  Route r = bare_route();
  r.goblins.push_back({1000, {600.0, -265.0}, -1});
  r.obstacles.push_back(obstacle(1, ObstacleKind::Rock, {304.5, 139.0}));
  r.ramps.push_back({2, {304.5, 190.0}});
  r.turbos.push_back({3, {304.5, 190.0}});
  r.depots.push_back({4, {304.5, 190.0}});
  RaceSim sim(std::move(r));
  // Sink in place while the goblin's first snowball comes due.
  sim.splash = 100.0;
  // 0.99 s in all, just short of the second a waking goblin waits. The one step measured below
  // then brings its first snowball.
  for (int i = 0; i < 59; ++i) sim.step(0.99 / 59);
  ASSERT_TRUE(sim.events.empty());
  sim.splash = 0.0;
  // Beyond the edge at 199 and moving outwards, so the step banks it back to y 199. That is 60
  // from the rock at y 139, within the touching distance of 66.
  sim.pos = {300.0, 203.0};
  sim.vel = {270.0, 100.0};
  // Runs out within the step: the sled lands first, and only then do the rock and the other items
  // on the ground affect it.
  sim.air = 1e-6;
  sim.t = 180.0 - 0.5 * DT;
  // There is no house, goblin or hat near this point, so the gift is a miss.
  sim.flights.push_back({7, {300.0, 0.0}, {304.0, -150.0}, 0.0, 0.0, false, 0.0});
  // It comes down right by the sled, but the crash has just made the sled invulnerable and the
  // ramp has put it in the air, so it misses.
  sim.balls.push_back({8, {0.0, 0.0}, {304.5, 205.0}, 0.0, 0.0});
  const auto log = run(sim, DT);
  const std::vector<EventKind> want = {
      EventKind::Land,  EventKind::Bank, EventKind::Crash,    EventKind::Jump, EventKind::Turbo,
      EventKind::Depot, EventKind::Miss, EventKind::BallMiss, EventKind::Ball, EventKind::Timeup};
  EXPECT_EQ(kinds(log), want);
}

namespace tavro {
namespace {

TEST(RaceSim, ResultsFromElsewhereArePossibleOnlyWithinTheRoute) {
  const Route route = Route::create(2, 5);
  const int houses = static_cast<int>(route.houses.size());
  RaceResult best;
  best.route = 2;
  best.stars = 3;
  best.finished = true;
  best.bonus = RaceSim::max_bonus();
  best.houses = houses;
  best.stats.deliveries = houses;
  best.time = RaceSim::TIME_LIMIT;
  // The highest score the route allows: every house at the top price, 50 for every goblin and the
  // full bonus. One point more must be refused.
  best.score =
      houses * RaceSim::MAX_DELIVERY_PTS + 50 * static_cast<int>(route.goblins.size()) + best.bonus;
  EXPECT_TRUE(RaceSim::possible(best, route));
  RaceResult none;
  none.route = 2;
  EXPECT_TRUE(RaceSim::possible(none, route)) << "a race without a single delivery";
  // Each entry spoils one field of a result that is otherwise at its limits. The crash count is
  // the smallest int, written as a subtraction because 2147483648 itself does not fit an int.
  const std::function<void(RaceResult&)> wrong[] = {
      [](RaceResult& r) { r.score += 1; },
      [](RaceResult& r) { r.route = 0; },
      [](RaceResult& r) { r.time = 1e308; },
      [](RaceResult& r) { r.time = -1; },
      [](RaceResult& r) { r.houses += 1; },
      [](RaceResult& r) { r.stats.deliveries += 1; },
      [](RaceResult& r) { r.stats.crashes = -2147483647 - 1; },
      [](RaceResult& r) { r.bonus += 1; },
      [](RaceResult& r) { r.stars = 4; },
  };
  for (std::size_t i = 0; i < std::size(wrong); ++i) {
    // Starts from a fresh copy, so a refusal can be put down to that one change.
    RaceResult r = best;
    wrong[i](r);
    EXPECT_FALSE(RaceSim::possible(r, route)) << "case " << i;
  }
}

}  // namespace
}  // namespace tavro

TEST(RaceSim, AnEarlierCopyTakesTheRaceBackToItsMoment) {
  // A whole bot race, copied halfway: put back, it runs on to the same events and result, and
  // whatever pointed into the route points at the same items.
  RaceSim sim(Route::create(1, 77));
  Bots bots(77);
  auto play = [&](int steps) {
    // Each event is stored with the length of the pilot record, so the comparison also notices an
    // event that comes at a different step.
    std::vector<std::pair<int, SimEvent>> log;
    for (int i = 0; i < steps && !sim.over; ++i) {
      sim.pilot_in = bots.pilot_input(sim, DT);
      // Thrown before the step, so the gift is already in flight when the step runs.
      if (auto th = bots.deliverer_throw(sim, DT)) sim.throw_gift(th->from, th->to);
      sim.step(DT);
      for (const SimEvent& e : sim.events)
        log.emplace_back(static_cast<int>(sim.record.pilot.size()), e);
      sim.events.clear();
    }
    return log;
  };
  play(3000);
  const RaceSim halfway = sim;
  // The bots are kept along with the sim: put back alone, the sim would meet bots that are already
  // at the end of the race and the second run would differ.
  const Bots bots_then = bots;
  const House* first = &sim.route().houses[0];
  const auto rest = play(20000);
  ASSERT_TRUE(sim.over);
  const RaceResult end = sim.result();
  sim = halfway;
  bots = bots_then;
  // Assigning the copy must leave the houses at the same address, or pointers taken earlier would
  // dangle.
  EXPECT_EQ(&sim.route().houses[0], first);
  EXPECT_EQ(sim.t, halfway.t);
  EXPECT_FALSE(sim.over);
  // 20000 steps are more than the time limit allows, so both runs go on until the race is over.
  EXPECT_EQ(play(20000), rest);
  EXPECT_EQ(sim.result(), end);
}
