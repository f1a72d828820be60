// Two relay instances sharing their rooms through a real Redis: a room made on one is joined on
// the other, its changes and its race traffic cross between them, and a player may come back on
// either instance with its token, also after the one it was on was killed.

#include <gtest/gtest.h>

#include <csignal>

#include "support/relay_harness.h"
#include "support/relay_process.h"
#include "support/shared_rooms.h"

namespace relay {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::RedisServer;
using testing::RelayHarness;
using testing::RelayProcess;
using testing::TempDir;
using testing::WsClient;

// Whether a wait begun at `start` may go on: a room that never comes fails the case within
// seconds instead of holding it up.
bool within_time(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start < 20s;
}

// The room as `c` was last told, once it holds `players` members.
json room_with(WsClient& c, std::size_t players) {
  for (const auto start = std::chrono::steady_clock::now(); within_time(start);) {
    json r = c.recv_type("room");
    if (r.is_null()) return r;
    if (r["room"]["players"].size() == players) return r["room"];
  }
  return {};
}

// The next room `c` hears in which member `id` is (or is not) online.
json room_when(WsClient& c, int id, bool online) {
  for (const auto start = std::chrono::steady_clock::now(); within_time(start);) {
    json r = c.recv_type("room");
    if (r.is_null()) return r;
    for (const json& p : r["room"]["players"])
      if (p["id"] == id && p["online"] == online) return r["room"];
  }
  return {};
}

ServerOptions shared_options(const TempDir& dir, const RedisServer& redis) {
  ServerOptions o;
  o.redis = redis.url();
  o.db = dir.file("rank.db");
  o.lobby.grace = std::chrono::seconds(30);
  return o;
}

TEST(RelayInstances, APairSplitAcrossInstancesSharesItsRoomItsRaceAndItsTraffic) {
  TempDir dir;
  RedisServer redis(dir.path());
  ASSERT_TRUE(redis.ok) << redis.log();
  RelayHarness one(shared_options(dir, redis)), two(shared_options(dir, redis));
  ASSERT_TRUE(one.ok && two.ok);
  WsClient a;
  auto b_first = std::make_unique<WsClient>();
  WsClient& b = *b_first;
  ASSERT_TRUE(a.connect(one.port()));
  ASSERT_TRUE(b.connect(two.port()));
  const json ja = a.hello("Ana"), jb = b.hello("Bia");
  EXPECT_NE(ja["id"], jb["id"]);  // ids are given out once across the instances
  a.send(json{{"t", "create"}});
  const std::string code = a.recv_type("room")["room"]["code"];
  b.send(json{{"t", "join"}, {"code", code}});
  const json on_b = room_with(b, 2);
  ASSERT_FALSE(on_b.is_null());
  EXPECT_EQ(on_b["owner"], ja["id"]);
  EXPECT_EQ(on_b["players"][0]["online"], true);
  const json on_a = room_with(a, 2);
  ASSERT_FALSE(on_a.is_null());
  EXPECT_EQ(on_a["players"][1]["name"], "Bia");

  // The owner's changes reach the other instance's member; a start gives both one seed.
  a.send(json{{"t", "route"}, {"route", 2}});
  a.send(json{{"t", "swap"}});
  json changed;
  for (int i = 0; i < 5 && (changed.is_null() || changed["route"] != 2 ||
                            changed["players"][0]["role"] != "deliverer");
       ++i)
    changed = room_with(b, 2);
  EXPECT_EQ(changed["route"], 2);
  a.send(json{{"t", "start"}});
  const json sa = a.recv_type("start"), sb = b.recv_type("start");
  EXPECT_EQ(sa, sb);
  EXPECT_EQ(sb["route"], 2);

  // Race traffic both ways, in order, unchanged.
  for (int n = 0; n < 20; ++n) a.send(json{{"t", "r"}, {"d", {{"k", "s"}, {"n", n}}}});
  for (int n = 0; n < 20; ++n) EXPECT_EQ(b.recv_type("r")["d"]["n"], n);
  b.send(json{{"t", "r"}, {"d", {{"k", "t"}, {"n", 7}}}});
  EXPECT_EQ(a.recv_type("r")["d"]["n"], 7);

  // Bia drops: Ana sees it at once, and Bia comes back through the other instance.
  b_first.reset();
  ASSERT_FALSE(room_when(a, jb["id"], false).is_null());
  WsClient b2;
  ASSERT_TRUE(b2.connect(one.port()));
  const json back = b2.hello("Bia", jb["token"]);
  EXPECT_EQ(back["id"], jb["id"]);
  const json again = room_with(b2, 2);
  EXPECT_EQ(again["code"], code);
  ASSERT_FALSE(room_when(a, jb["id"], true).is_null());
  a.send(json{{"t", "r"}, {"d", {{"k", "s"}, {"n", 99}}}});
  EXPECT_EQ(b2.recv_type("r")["d"]["n"], 99);

  // Ana leaves on her instance: Bia hears it on hers, and owns the room.
  WsClient c;
  ASSERT_TRUE(c.connect(two.port()));
  c.hello("Cris");
  a.send(json{{"t", "leave"}});
  EXPECT_FALSE(b2.recv_type("partner_left").is_null());
  c.send(json{{"t", "join"}, {"code", code}});
  const json third = room_with(c, 2);
  ASSERT_FALSE(third.is_null());
  EXPECT_EQ(third["owner"], jb["id"]);
}

TEST(RelayInstances, AnInstanceKilledMidRaceLosesNeitherTheRoomNorTheRace) {
  TempDir dir;
  RedisServer redis(dir.path());
  ASSERT_TRUE(redis.ok) << redis.log();
  auto args = [&] {
    return std::vector<std::string>{"--port",  "0",         "--db",    dir.file("rank.db"),
                                    "--redis", redis.url(), "--grace", "30",
                                    "--quiet"};
  };
  // One after the other: both open the ranking's file when they start.
  RelayProcess one(args());
  const unsigned short p1 = one.port();
  RelayProcess two(args());
  const unsigned short p2 = two.port();
  ASSERT_TRUE(p1 && p2);
  WsClient a, b;
  ASSERT_TRUE(a.connect(p1));
  ASSERT_TRUE(b.connect(p2));
  const json ja = a.hello("Ana"), jb = b.hello("Bia");
  a.send(json{{"t", "create"}});
  const std::string code = a.recv_type("room")["room"]["code"];
  b.send(json{{"t", "join"}, {"code", code}});
  ASSERT_FALSE(room_with(b, 2).is_null());
  // The owner starts once it sees its partner, as the game's lobby does.
  ASSERT_FALSE(room_with(a, 2).is_null());
  a.send(json{{"t", "start"}});
  const int seed = a.recv_type("start")["seed"];
  EXPECT_EQ(b.recv_type("start")["seed"], seed);

  one.signal(SIGKILL);
  one.wait();
  // Within a few seconds the survivor shows Ana away, not gone.
  const json away = room_when(b, ja["id"], false);
  ASSERT_FALSE(away.is_null());
  EXPECT_EQ(away["players"].size(), 2u);
  WsClient a2;
  ASSERT_TRUE(a2.connect(p2));
  const json back = a2.hello("Ana", ja["token"]);
  EXPECT_EQ(back["id"], ja["id"]);
  ASSERT_FALSE(room_when(b, ja["id"], true).is_null());
  a2.send(json{{"t", "r"}, {"d", {{"k", "s"}, {"n", 5}}}});
  EXPECT_EQ(b.recv_type("r")["d"]["n"], 5);
  // The race is the one started before the kill: its end is taken with its seed (and refused
  // only for its record, which this scripted pilot does not have), not as "no race here".
  a2.send(json{{"t", "end"},
               {"id", "e1"},
               {"result", {{"score", 10}, {"stars", 0}}},
               {"seed", seed},
               {"record", "AQ=="}});
  const json err = a2.recv_type("err");
  EXPECT_EQ(err["msg"], "Registro da corrida inválido.") << err;
}

}  // namespace
}  // namespace relay
