// The load tool through a real HAProxy that routes by room code onto three instances sharing one
// Redis: each room's two players come with its code, as the game does, so every pair races on
// one instance, and the instances' own counts say no race frame crossed between them.

#include <gtest/gtest.h>

#include <cstdio>

#include "support/game_process.h"
#include "support/relay_harness.h"
#include "support/shared_rooms.h"

namespace relay {
namespace {

using namespace std::chrono_literals;

TEST(RelayLoadFront, EveryPairOfALoadRunThroughTheFrontRacesOnOneInstance) {
  testing::TempDir dir;
  testing::RedisServer redis(dir.path());
  ASSERT_TRUE(redis.ok) << redis.log();
  std::vector<std::unique_ptr<testing::RelayHarness>> relays;
  std::vector<unsigned short> ports;
  std::string metrics;
  for (int i = 0; i < 3; ++i) {
    ServerOptions o = testing::shared_options(dir, redis);
    o.lobby.by_room = true;
    o.lobby.per_address.exempt_loopback = true;  // every player of the run comes from here
    o.lobby.log = false;
    relays.push_back(std::make_unique<testing::RelayHarness>(o));
    ASSERT_TRUE(relays.back()->ok);
    ports.push_back(relays.back()->port());
    metrics += (metrics.empty() ? "" : ",") + std::string("127.0.0.1:") +
               std::to_string(relays.back()->port());
  }
  testing::HaproxyFront front(dir.path(), ports, {.by_room = true});
  ASSERT_TRUE(front.ok) << front.log();

  tavro::testing::GameProcess load(TAVRO_TEST_RELAY_LOAD, {},
                                   {"--url", front.url(), "--metrics", metrics, "--rooms", "30",
                                    "--seconds", "1", "--rate", "10", "--threads", "2"});
  ASSERT_TRUE(load.ok());
  const auto line = load.wait_for("crossed between instances:", 60s);
  ASSERT_TRUE(line) << load.all();
  EXPECT_FALSE(load.lines("rooms ready: 30 of 30").empty()) << load.all();
  double crossed = -1, relayed = -1;
  ASSERT_EQ(
      std::sscanf(line->text.c_str(), "crossed between instances: %lf of %lf", &crossed, &relayed),
      2)
      << line->text;
  EXPECT_GT(relayed, 0);
  EXPECT_EQ(crossed, 0) << load.all();
}

}  // namespace
}  // namespace relay
