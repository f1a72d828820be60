// Game clients through a real HAProxy that routes by room code onto three relay instances
// sharing one Redis: both members of each room meet by its code as on one relay, each connecting
// again once with the code in its address (the owner after making the room, the joiner before
// joining it), and end on the instance serving the room, so their race traffic never crosses
// between instances.

#include <gtest/gtest.h>

#include <sstream>

#include "support/net_pump.h"
#include "support/relay_harness.h"
#include "support/shared_rooms.h"

namespace tavro {
namespace {

namespace proto = protocol;
using relay::testing::HaproxyFront;
using relay::testing::RedisServer;
using relay::testing::RelayHarness;
using relay::testing::TempDir;
using testing::config;
using testing::pump;

// A client with the race frames and starts it was given, and the number of times it came online.
struct Player {
  Player(const std::string& url, const std::string& name) : net(config(url, name)) {
    net.message.connect(tracker, [this](const proto::ServerMessage& m) {
      if (std::holds_alternative<proto::Relay>(m)) ++frames;
      if (std::holds_alternative<proto::RaceStart>(m)) ++starts;
    });
    net.status_changed.connect(tracker, [this](NetState s) {
      if (s == NetState::Online) ++onlines;
    });
  }
  // In a room of two where the partner shows connected.
  bool with_partner() const {
    const proto::RoomPlayer* p = net.partner();
    return net.in_room() && net.room().players.size() == 2 && p && p->online;
  }
  Net net;
  int frames = 0;
  int starts = 0;
  int onlines = 0;
  eng::Tracker tracker;
};

// One value of a relay's /metrics (a line "NAME VALUE"); 0 when it is not there.
double metric(unsigned short port, const std::string& name) {
  const auto [status, body] = relay::testing::http_get(port, "/metrics");
  EXPECT_EQ(status, 200);
  std::istringstream in(body);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + " ", 0) == 0) return std::stod(line.substr(name.size() + 1));
  return 0;
}

TEST(NetCluster, BothMembersOfEachRoomReachTheInstanceServingIt) {
  TempDir dir;
  RedisServer redis(dir.path());
  ASSERT_TRUE(redis.ok) << redis.log();
  std::vector<std::unique_ptr<RelayHarness>> relays;
  std::vector<unsigned short> ports;
  for (int i = 0; i < 3; ++i) {
    relay::ServerOptions o = relay::testing::shared_options(dir, redis);
    o.lobby.by_room = true;
    relays.push_back(std::make_unique<RelayHarness>(o));
    ASSERT_TRUE(relays.back()->ok);
    ports.push_back(relays.back()->port());
  }
  HaproxyFront front(dir.path(), ports, {.by_room = true});
  ASSERT_TRUE(front.ok) << front.log();

  // Rooms one after another: with three instances, pairs that met by chance would not all meet.
  constexpr int ROOMS = 4, FRAMES = 20;
  for (int room = 0; room < ROOMS; ++room) {
    Player a(front.url(), "Ana"), b(front.url(), "Bia");
    a.net.connect_server();
    b.net.connect_server();
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.net.my_id() && b.net.my_id(); })) << room;
    a.net.create_room();
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.net.in_room(); })) << room;
    b.net.join_room(a.net.room().code);
    // The owner starts as soon as its partner shows, as the game's owner may: the joiner hears
    // it, since it moved to the room's instance before it joined, not after.
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.with_partner(); })) << room;
    a.net.start_race();
    ASSERT_TRUE(pump(
        {&a.net, &b.net}, [&] { return a.starts == 1 && b.starts == 1; }, 1000))
        << room;
    // Each came back once with the room's code, and sees the other there.
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
      return a.onlines == 2 && b.onlines == 2 && a.with_partner() && b.with_partner();
    })) << room;
    EXPECT_EQ(a.net.room().code, b.net.room().code);
    for (int n = 0; n < FRAMES; ++n) {
      a.net.relay(R"({"k":"s","n":)" + std::to_string(n) + "}");
      b.net.relay(R"({"k":"t","n":)" + std::to_string(n) + "}");
    }
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.frames == FRAMES && b.frames == FRAMES; }))
        << room << ": " << a.frames << " " << b.frames;
    EXPECT_EQ(a.onlines, 2);
    EXPECT_EQ(b.onlines, 2);
  }

  double relayed = 0, crossed = 0;
  for (unsigned short p : ports) {
    relayed += metric(p, "tavro_relay_relayed_frame_seconds_count");
    crossed += metric(p, "tavro_relay_race_frames_crossed_total");
  }
  EXPECT_EQ(relayed, 2 * ROOMS * FRAMES);
  EXPECT_EQ(crossed, 0);
}

}  // namespace
}  // namespace tavro
