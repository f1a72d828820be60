/*
 * Checks that a route follows from its number and seed alone, and that its items keep the order,
 * spacing and numbering that the race code leans on. Most tests build routes with Route::create
 * and read their lists; the fixed first race comes from Route::lesson. same_route compares two
 * routes item for item, and sorted_by_x checks the order behind the windows that x_window and
 * XCursor return. The tests share no state, so they can run in any order. The pinned numbers
 * belong to one seed and have to be replaced after a deliberate change to generation, while the
 * property tests should go on holding.
 */
#include "rules/route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "rules/x_window.h"

using tavro::DecorKind;
using tavro::House;
using tavro::HouseKind;
using tavro::Obstacle;
using tavro::ObstacleKind;
using tavro::Route;
using tavro::Vec2;

namespace {

// Every field of every item, so that two routes compare item for item.
bool same_route(const Route& a, const Route& b) {
  // The form of std::equal with both ends compares lengths too, so a list that is only the
  // beginning of the other counts as different and nothing is read past the shorter one.
  auto eq_houses = std::equal(a.houses.begin(), a.houses.end(), b.houses.begin(), b.houses.end(),
                              [](const House& x, const House& y) {
                                // Plain == with no tolerance: the same draws have to give the same
                                // numbers to the last bit, not just close ones.
                                return x.id == y.id && x.x == y.x && x.side == y.side &&
                                       x.base == y.base && x.chim == y.chim && x.kind == y.kind &&
                                       x.v == y.v && x.period == y.period && x.on == y.on &&
                                       x.phase == y.phase;
                              });
  auto eq_obs = std::equal(a.obstacles.begin(), a.obstacles.end(), b.obstacles.begin(),
                           b.obstacles.end(), [](auto& x, auto& y) {
                             return x.id == y.id && x.kind == y.kind && x.pos == y.pos &&
                                    x.w == y.w && x.ph == y.ph;
                           });
  auto by_id_pos = [](auto& x, auto& y) { return x.id == y.id && x.pos == y.pos; };
  auto eq_decor =
      std::equal(a.decor.begin(), a.decor.end(), b.decor.begin(), b.decor.end(),
                 [](auto& x, auto& y) { return x.kind == y.kind && x.pos == y.pos && x.s == y.s; });
  // The shape of the road is in none of the lists, so its centre line and half width are sampled
  // at one place, x = 5000.
  return eq_houses && eq_obs && eq_decor &&
         std::equal(
             a.holes.begin(), a.holes.end(), b.holes.begin(), b.holes.end(),
             [](auto& x, auto& y) { return x.id == y.id && x.pos == y.pos && x.r == y.r; }) &&
         std::equal(a.ramps.begin(), a.ramps.end(), b.ramps.begin(), b.ramps.end(), by_id_pos) &&
         std::equal(a.turbos.begin(), a.turbos.end(), b.turbos.begin(), b.turbos.end(),
                    by_id_pos) &&
         std::equal(a.depots.begin(), a.depots.end(), b.depots.begin(), b.depots.end(),
                    by_id_pos) &&
         std::equal(a.goblins.begin(), a.goblins.end(), b.goblins.begin(), b.goblins.end(),
                    by_id_pos) &&
         a.center(5000.0) == b.center(5000.0) && a.half_w(5000.0) == b.half_w(5000.0);
}

// Items at the same x pass in either order, since is_sorted fails only where an item lies before
// its predecessor. Empty lists pass as well.
template <class T>
bool sorted_by_x(const std::vector<T>& v) {
  return std::is_sorted(v.begin(), v.end(),
                        [](const T& a, const T& b) { return item_x(a) < item_x(b); });
}

}  // namespace

TEST(Route, SameNumberAndSeedGiveTheSameRoute) {
  for (int id = 0; id < 3; ++id) {
    const Route a = Route::create(id, 424242);
    EXPECT_TRUE(same_route(a, Route::create(id, 424242))) << id;
    // The two seeds differ only in their lowest bit, so this fails if the seed is ignored or loses
    // that bit on its way into the draws.
    EXPECT_FALSE(same_route(a, Route::create(id, 424243))) << id;
  }
}

// A change to the order of draws would make two versions of the game disagree on a route; this
// fingerprint of one route catches it.
TEST(Route, GenerationIsPinnedForOneSeed) {
  const Route r = Route::create(1, 12345);
  // An ASSERT, since houses[0] and houses.back() below need a list that is not empty.
  ASSERT_EQ(r.houses.size(), 22u);
  EXPECT_NEAR(r.houses[0].x, 3122.255078, 1e-5);
  EXPECT_EQ(r.houses[0].side, -1);
  EXPECT_EQ(r.obstacles.size(), 38u);
  EXPECT_EQ(r.holes.size(), 42u);
  EXPECT_EQ(r.depots.size(), 5u);
  EXPECT_EQ(r.decor.size(), 560u);
  EXPECT_NEAR(r.center(10000.0), -158.337768, 1e-5);

  // One record from each phase, so that a change in the order of the later draws shows too.
  const House& h = r.houses.back();
  EXPECT_NEAR(h.x, 36044.531527, 1e-5);
  EXPECT_EQ(h.v, 2);
  EXPECT_NEAR(h.period, 3.556758489, 1e-9);
  EXPECT_NEAR(h.phase, 3.547229061, 1e-9);
  const Obstacle& penguin = r.obstacles.front();
  ASSERT_EQ(penguin.kind, ObstacleKind::Penguin);
  EXPECT_EQ(penguin.id, 0);
  EXPECT_NEAR(penguin.w, 0.717930118, 1e-9);
  EXPECT_NEAR(penguin.ph, 3.693250594, 1e-9);
  // There are only 38 obstacles, yet the last has number 87: obstacles, holes, ramps, turbos and
  // depots share one run of numbers, so an extra item in another list can show here too.
  EXPECT_EQ(r.obstacles.back().id, 87);
  EXPECT_NEAR(r.obstacles.back().pos.y, 9.8146, 1e-3);
  EXPECT_EQ(r.holes.back().id, 92);
  EXPECT_NEAR(r.holes.back().r, 47.515101249, 1e-9);
  EXPECT_EQ(r.depots.back().id, 80);
  EXPECT_NEAR(r.depots.back().pos.y, 218.5082, 1e-3);
  ASSERT_EQ(r.goblins.size(), 2u);
  // Positions carry float precision. Neighbouring floats lie about 0.001 apart near 16099 and
  // about 0.004 apart near 40075, so pos.x gets a tolerance of 0.01 where a period or phase gets
  // 1e-9.
  EXPECT_NEAR(r.goblins[0].pos.x, 16099.089, 1e-2);
  EXPECT_NEAR(r.goblins[1].pos.y, 149.6366, 1e-3);
  // The last piece of scenery is the finish, so the last one that depends on the draws is the
  // entry before it.
  const auto& d = r.decor[r.decor.size() - 2];
  EXPECT_EQ(d.kind, DecorKind::Pine);
  EXPECT_NEAR(d.pos.x, 40075.0625, 1e-2);
  EXPECT_NEAR(d.s, 0.875638453, 1e-9);
}

TEST(Route, RouteNumberIsClamped) {
  struct Case {
    int64_t asked;
    int built;
  };
  // Numbers below 0 become 0 and numbers above 2 become 2, so asking for 5 builds route 2.
  for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{5, 2}}) {
    const Route r = Route::create(c.asked, 9);
    EXPECT_EQ(r.id, c.built) << c.asked;
    EXPECT_EQ(r.length, Route::DEFS[static_cast<size_t>(c.built)].length);
    // The clamped number has to be the one that enters the draws too: asking for 5 gives exactly
    // what asking for 2 gives, not a third route with the right length.
    EXPECT_TRUE(same_route(r, Route::create(c.built, 9)));
  }
}

TEST(Route, HugeSeedsBuildNormally) {
  // The largest int64_t, where adding even 1 to the seed as a signed number would overflow.
  const Route r = Route::create(2, INT64_MAX);
  // The number of houses comes from the route's definition and not from the seed, so any seed has
  // to give 26 here.
  EXPECT_EQ(r.houses.size(), 26u);
  EXPECT_TRUE(same_route(r, Route::create(2, INT64_MAX)));
}

TEST(Route, RoadIsStraightAndFullWidthUpToStart) {
  for (int id = 0; id < 3; ++id) {
    const Route r = Route::create(id, 77);
    // Covers the stretch behind the start line as well, and 600 itself, which still belongs to the
    // straight part.
    for (double x : {-800.0, 0.0, 300.0, 599.0, 600.0}) {
      EXPECT_EQ(r.center(x), 0.0);
      EXPECT_EQ(r.half_w(x), Route::DEFS[static_cast<size_t>(id)].hw[0]);
    }
    // The centre line has to have left zero by here; otherwise a road that never bends would pass
    // the loop above.
    EXPECT_NE(r.center(2100.0), 0.0);
  }
}

// Properties that must hold for every seed; checked over many of them.
TEST(Route, InvariantsHoldOverManySeeds) {
  for (int id = 0; id < 3; ++id) {
    for (int64_t seed = 1; seed <= 60; ++seed) {
      const Route r = Route::create(id, seed);
      SCOPED_TRACE(::testing::Message() << "route " << id << " seed " << seed);
      // Stops this test on a wrong count, because the checks below index the first houses
      // directly.
      ASSERT_EQ(static_cast<int>(r.houses.size()), r.def->houses);
      EXPECT_EQ(r.houses[0].kind, HouseKind::Normal);
      // The second house may be of another special kind, but not one with smoke.
      EXPECT_NE(r.houses[1].kind, HouseKind::Smoke);
      // Starts at 2 because each check looks back over two houses. Two neighbours on one side are
      // allowed, a third is not.
      for (size_t i = 2; i < r.houses.size(); ++i) {
        EXPECT_FALSE(r.houses[i].side == r.houses[i - 1].side &&
                     r.houses[i].side == r.houses[i - 2].side)
            << "three in a row ending at house " << i;
      }
      // The windows of the simulation and the bots rely on this order.
      EXPECT_TRUE(sorted_by_x(r.houses) && sorted_by_x(r.obstacles) && sorted_by_x(r.holes) &&
                  sorted_by_x(r.ramps) && sorted_by_x(r.turbos) && sorted_by_x(r.depots) &&
                  sorted_by_x(r.goblins));
      EXPECT_EQ(r.decor.back().kind, DecorKind::Finish);
      EXPECT_EQ(r.decor.back().pos, (Vec2{r.length, r.center(r.length)}));

      std::set<int> ids;
      size_t items = 0;
      // items counts each call while the set keeps a number only once, so one number used twice,
      // even in two different lists, leaves ids.size() one below items.
      auto take = [&](int item_id) {
        ++items;
        ids.insert(item_id);
        // Goblins are numbered from 1000 upwards, so the other items have to stay below that for a
        // number to mean one thing on the whole route.
        EXPECT_LT(item_id, 1000);
      };
      for (auto& o : r.obstacles) take(o.id);
      for (auto& o : r.holes) take(o.id);
      for (auto& o : r.ramps) take(o.id);
      for (auto& o : r.turbos) take(o.id);
      for (auto& o : r.depots) take(o.id);
      EXPECT_EQ(ids.size(), items);

      EXPECT_EQ(static_cast<int>(r.goblins.size()), r.def->goblins);
      for (size_t i = 0; i < r.goblins.size(); ++i) {
        // The list is sorted by x, so the numbers rise along the road: the first goblin is 1000,
        // the next 1001.
        EXPECT_EQ(r.goblins[i].id, 1000 + static_cast<int>(i));
      }

      for (auto& o : r.obstacles) {
        // Measured from centre to centre in both directions, so an obstacle may share a ramp's x
        // if it is at least 170 away across the road.
        auto clear_of = [&](Vec2 p) { return o.pos.distance_to(p) >= 170.0; };
        for (auto& x : r.ramps) EXPECT_TRUE(clear_of(x.pos)) << "obstacle " << o.id;
        for (auto& x : r.turbos) EXPECT_TRUE(clear_of(x.pos)) << "obstacle " << o.id;
        for (auto& x : r.depots) EXPECT_TRUE(clear_of(x.pos)) << "obstacle " << o.id;
        if (id == 0) {
          EXPECT_NE(o.kind, ObstacleKind::Penguin);
        }
      }
      // The holes a ramp throws the sled over are never cleared away.
      for (auto& ramp : r.ramps) {
        // The hole is recognised by its radius of 48 and its place 240 past the ramp. The margin
        // of 0.01 takes up the rounding of two float positions, at most about 0.002 each at x =
        // 40000.
        const bool behind = std::any_of(r.holes.begin(), r.holes.end(), [&](auto& h) {
          return h.r == 48.0 && std::abs(h.pos.x - (ramp.pos.x + 240.0)) < 0.01;
        });
        EXPECT_TRUE(behind) << "ramp " << ramp.id;
      }
      for (auto& d : r.depots) {
        // With the 150 moved to the other side, this says that the section before a depot ends
        // more than 2000 short of the finish.
        EXPECT_LT(d.pos.x, r.length - 2000.0 + 150.0);
        // The section before a depot ends 150 short of it, the next starts 350 past it.
        auto outside = [&](double x) { return x <= d.pos.x - 150.0 || x >= d.pos.x + 350.0; };
        // For a depot at x = 10000 the stretch between 9850 and 10350 has to be empty, while an
        // item exactly on either end is allowed.
        for (auto& o : r.obstacles) EXPECT_TRUE(outside(o.pos.x));
        for (auto& o : r.holes) EXPECT_TRUE(outside(o.pos.x));
        for (auto& o : r.ramps) EXPECT_TRUE(outside(o.pos.x));
        for (auto& o : r.turbos) EXPECT_TRUE(outside(o.pos.x));
      }
    }
  }
}

TEST(Route, ThemesAreSpelledOnceAndTheirLampsFollowTheirRecord) {
  for (const tavro::ThemeDef& d : tavro::THEME_DEFS) {
    EXPECT_EQ(tavro::parse_theme(d.name), d.theme);
    EXPECT_EQ(tavro::theme_name(d.theme), d.name);
  }
  // Names have to match exactly: a capital letter or a trailing space is refused, not tidied up.
  for (const char* odd : {"", "noon", "Day", "day "}) EXPECT_FALSE(tavro::parse_theme(odd)) << odd;
  for (int id = 0; id < Route::COUNT; ++id) {
    const Route r = Route::create(id, 5);
    EXPECT_EQ(r.theme, Route::DEFS[static_cast<size_t>(id)].theme);
    const bool lamps = std::any_of(r.decor.begin(), r.decor.end(),
                                   [](const auto& d) { return d.kind == DecorKind::Lamp; });
    // Works both ways: a theme with lamps needs at least one on its route, and a theme without
    // them must have none.
    EXPECT_EQ(lamps, tavro::theme_def(r.theme).lamps) << "route " << id;
  }
}

TEST(Route, ChimneysSitWhereTheHousePicturesPutThem) {
  // Indexed by the house's v: where the chimney lies, measured from the house's base. All four
  // have a negative y.
  const Vec2 offsets[4] = {{-23.1, -144.2}, {-32.55, -148.4}, {-14.7, -172.2}, {-27.3, -190.4}};
  const Route r = Route::create(2, 5);
  for (const House& h : r.houses) {
    const Vec2 d = h.chim - h.base;
    EXPECT_NEAR(d.x, offsets[h.v].x, 1e-2);
    EXPECT_NEAR(d.y, offsets[h.v].y, 1e-2);
    const double edge = h.side < 0 ? r.center(h.x) - r.half_w(h.x) : r.center(h.x) + r.half_w(h.x);
    // The factor turns the distance positive on both sides. With side -1, an edge at -200 and a
    // chimney at -380 give 180; with side 1, an edge at 200 and a chimney at 240 give 40.
    const double beyond = (edge - h.chim.y) * -h.side;  // chimney's distance outside the edge
    // The ranges differ because the chimney is shifted towards negative y on both sides: that
    // takes it further from the road on side -1 and nearer to it on side 1.
    if (h.side < 0) {
      EXPECT_GE(beyond, 155.0);
      EXPECT_LE(beyond, 203.0);
    } else {
      EXPECT_GE(beyond, 27.0);
      EXPECT_LE(beyond, 57.0);
    }
  }
}

TEST(Route, SmokeCycle) {
  House h;
  h.kind = HouseKind::Smoke;
  h.period = 3.0;
  h.on = 1.4;
  h.phase = 0.5;
  struct Case {
    double t;
    bool on;
    double left;
  };
  // The state follows from (t + phase) modulo the period, with smoke during the first 1.4. At 0.8
  // that is 1.3, so smoke for 0.1 more; at 1.0 it is 1.5, so clear for 1.5; at 3.6 it is 4.1,
  // wrapped to 1.1. At -0.6 it is -0.1, which has to wrap up to 2.9 and not stay negative.
  for (const Case c : {Case{0.8, true, 0.1}, Case{1.0, false, 1.5}, Case{3.6, true, 0.3},
                       Case{-0.6, false, 0.1}}) {
    EXPECT_EQ(Route::smoke_on(h, c.t), c.on) << c.t;
    EXPECT_NEAR(Route::smoke_left(h, c.t), c.left, 1e-9) << c.t;
  }
  // Other kinds never smoke, yet smoke_left goes on counting their cycle and gives the same 0.1 at
  // 0.8. The loop runs to 7, past two whole periods of 3.
  for (HouseKind k : {HouseKind::Normal, HouseKind::Star}) {
    h.kind = k;
    for (double t = 0.0; t < 7.0; t += 0.05) EXPECT_FALSE(Route::smoke_on(h, t));
    EXPECT_NEAR(Route::smoke_left(h, 0.8), 0.1, 1e-9);
  }
}

TEST(Route, PenguinsWalkAcrossTheRoad) {
  const Route r = Route::create(1, 3);
  auto it = std::find_if(r.obstacles.begin(), r.obstacles.end(),
                         [](auto& o) { return o.kind == ObstacleKind::Penguin; });
  ASSERT_NE(it, r.obstacles.end());
  double lo = 1e9, hi = -1e9;
  // The walk has to touch both ends within 20 seconds. Sampling every 0.01 can miss the exact
  // turning point, hence the tolerance of 0.5 below.
  for (double t = 0.0; t < 20.0; t += 0.01) {
    const Vec2 p = r.penguin_pos(*it, t);
    EXPECT_EQ(p.x, static_cast<float>(it->x));
    lo = std::min(lo, double(p.y));
    hi = std::max(hi, double(p.y));
  }
  // Penguins turn 46 short of the road's edge, the margin that the hand-made ones in sim_fixture.h
  // use too.
  const double reach = r.half_w(it->x) - 46.0;
  EXPECT_NEAR(lo, r.center(it->x) - reach, 0.5);
  EXPECT_NEAR(hi, r.center(it->x) + reach, 0.5);
}

// The simulation and the bots look only at a window of each list; it must hold exactly the items
// a full scan would find in that stretch, in the same order.
TEST(Route, WindowsHoldExactlyTheItemsOfTheirStretch) {
  const Route r = Route::create(2, 31);
  for (double x = 0.0; x < r.length; x += 377.0) {
    const double lo = x - 140.0, hi = x + 140.0;
    std::vector<int> want;
    for (auto& o : r.obstacles) {
      // Both ends belong to the window, so an item exactly at lo or hi is expected.
      if (o.pos.x >= lo && o.pos.x <= hi) want.push_back(o.id);
    }
    std::vector<int> got;
    for (auto& o : tavro::x_window(r.obstacles, lo, hi)) got.push_back(o.id);
    EXPECT_EQ(got, want) << x;
  }
  // A window wholly past the last item has to come back empty.
  EXPECT_TRUE(tavro::x_window(r.holes, r.length + 5000.0, r.length + 6000.0).empty());
}

// A cursor gives x_window's items wherever its last window was: creeping forward as the sled does,
// jumping back (a respawn, a copied race), far ahead, off either end, onto another route's list and
// with no upper bound.
TEST(Route, CursorWindowsMatchTheSearchedOnes) {
  const Route r = Route::create(1, 8);
  const Route other = Route::create(0, 3);
  constexpr double NO_LIMIT = std::numeric_limits<double>::infinity();
  // Copies the numbers out, so that two windows are compared by what they hold and in which order.
  auto ids = [](auto span) {
    std::vector<int> v;
    for (auto& o : span) v.push_back(o.id);
    return v;
  };
  // One cursor serves all the checks below, because what is tested is that the place it remembers
  // from the last call never changes the answer.
  tavro::XCursor c;
  std::vector<double> xs;
  for (double x = -500.0; x < 9000.0; x += 4.5) xs.push_back(x);
  // Far ahead, back, past the finish, before the start, ahead again, and last a short step back of
  // 10, where the old and new windows overlap.
  for (double x : {20000.0, 3000.0, r.length + 900.0, -2000.0, 15000.0, 14990.0}) xs.push_back(x);
  for (double x : xs) {
    EXPECT_EQ(ids(c.window(r.obstacles, x - 141.0, x + 141.0)),
              ids(tavro::x_window(r.obstacles, x - 141.0, x + 141.0)))
        << x;
  }
  // The remembered place now comes from another route's list and may mean nothing in this one.
  EXPECT_EQ(ids(c.window(other.obstacles, 500.0, 4000.0)),
            ids(tavro::x_window(other.obstacles, 500.0, 4000.0)));
  EXPECT_EQ(ids(c.window(r.obstacles, 7000.0, NO_LIMIT)),
            ids(tavro::x_window(r.obstacles, 7000.0, NO_LIMIT)));
  // The cursor arrives from a list with items, so its remembered place can lie beyond the end of
  // this empty one.
  const std::vector<Obstacle> none;
  EXPECT_TRUE(c.window(none, 0.0, 100.0).empty());
}

TEST(Route, LessonIsLaidOutForItsSteps) {
  const Route r = Route::lesson();
  EXPECT_TRUE(same_route(r, Route::lesson()));  // the same first race for everybody
  EXPECT_EQ(r.def, &Route::LESSON);
  EXPECT_EQ(r.length, Route::LESSON.length);
  // One rock on the sled's line, before anything else.
  ASSERT_EQ(r.obstacles.size(), 1u);
  EXPECT_EQ(r.obstacles[0].kind, ObstacleKind::Rock);
  EXPECT_EQ(r.obstacles[0].pos, (Vec2{Route::LESSON_ROCK_X, r.center(Route::LESSON_ROCK_X)}));
  EXPECT_TRUE(r.holes.empty() && r.ramps.empty() && r.turbos.empty() && r.depots.empty());
  // A house waiting, then one whose smoke never stops, each a throw from the road's middle.
  ASSERT_EQ(r.houses.size(), 2u);
  EXPECT_EQ(r.houses[0].kind, HouseKind::Normal);
  EXPECT_EQ(r.houses[1].kind, HouseKind::Smoke);
  // An ASSERT, so that a pause in the smoke is reported once and not at each of the thousand or so
  // samples.
  for (double t = 0.0; t < 400.0; t += 0.37) ASSERT_TRUE(Route::smoke_on(r.houses[1], t)) << t;
  for (const House& h : r.houses) {
    EXPECT_EQ(h.side, 1);
    // The limit is 266 from the middle of the road. Checking the side first matters: on side -1
    // the difference would be negative and pass at any distance.
    EXPECT_LT(h.chim.y - r.center(h.x), 0.7 * 380.0) << h.id;
  }
  ASSERT_EQ(r.goblins.size(), 1u);
  EXPECT_LT(r.goblins[0].pos.y - r.center(r.goblins[0].pos.x), 0.7 * 380.0);
  // In the order the lesson takes them, all before the finish, which closes the scenery.
  EXPECT_LT(r.obstacles[0].pos.x + 600, r.houses[0].x);
  EXPECT_LT(r.houses[0].x + 600, r.houses[1].x);
  EXPECT_LT(r.houses[1].x + 600, r.goblins[0].pos.x);
  EXPECT_LT(r.goblins[0].pos.x + 600, r.length);
  ASSERT_FALSE(r.decor.empty());
  EXPECT_EQ(r.decor.back().kind, DecorKind::Finish);
  EXPECT_TRUE(sorted_by_x(r.houses) && sorted_by_x(r.goblins));
  // Scenery keeps off the houses' and the goblin's places, as on every route.
  for (const auto& d : r.decor) {
    // The finish stands on the centre line and is not scenery that has to make room.
    if (d.kind == DecorKind::Finish) continue;
    EXPECT_GE(r.goblins[0].pos.distance_to(d.pos), 90.0);
  }
}
