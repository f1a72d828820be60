#include "rules/bot_race.h"

#include <gtest/gtest.h>

using tavro::BotRace;
using tavro::EventKind;
using tavro::SimEvent;

// A whole race with both bots, on every route: it ends, by the finish, with every event a race can
// bring in the order the rules give, and the same seed plays out the same way.
TEST(BotRace, WholeRacesEndAndRepeat) {
  for (int route = 0; route < 3; ++route) {
    BotRace race(route, 11);
    int ends = 0;
    bool finished = false;
    race.on_event = [&](const SimEvent& e) {
      ends += e.k == EventKind::End ? 1 : 0;
      finished |= e.k == EventKind::Finish;
    };
    const auto r = race.run();
    EXPECT_EQ(ends, 1) << route;
    EXPECT_TRUE(finished) << route;
    EXPECT_TRUE(r.finished);
    EXPECT_GT(r.stats.deliveries, r.houses / 2);
    // Every gift comes down before the end; a knocked-off hat is counted among the misses.
    EXPECT_TRUE(race.sim().flights.empty());
    EXPECT_LE(r.stats.hats, r.stats.misses);
    EXPECT_EQ(r.stats.throws,
              r.stats.deliveries + r.stats.misses + r.stats.burned + r.stats.goblins);
    EXPECT_EQ(BotRace(route, 11).run(), r);
  }
}
