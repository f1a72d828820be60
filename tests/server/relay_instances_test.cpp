// Two relay instances sharing their rooms through a real Redis: a room made on one is joined on
// the other, its changes and its race traffic cross between them, and a player may come back on
// either instance with its token, also after the one it was on was killed.

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <map>
#include <optional>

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

// What each client heard and a test has not yet looked at, oldest first.
std::map<WsClient*, std::deque<json>>& all_unread() {
  static std::map<WsClient*, std::deque<json>> all;
  return all;
}
std::deque<json>& unread(WsClient& c) {
  return all_unread()[&c];
}
// Each case starts with nothing unread: a client of an earlier case may have had the same
// address.
class RelayInstances : public ::testing::Test {
 protected:
  void SetUp() override { all_unread().clear(); }
};

// The first message of kind `t` that `c` hears within 20 s and that `pass` accepts (those
// before it are passed over); null when none. The client asks for a pong every 50 ms, so the
// wait never blocks on a silent server.
json first_heard(WsClient& c, const std::string& t, const std::function<bool(const json&)>& pass) {
  auto& q = unread(c);
  const auto until = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    while (!q.empty()) {
      json m = std::move(q.front());
      q.pop_front();
      if (m.is_object() && m.value("t", "") == t && pass(m)) return m;
    }
    if (std::chrono::steady_clock::now() >= until) return {};
    for (json& m : c.fence()) q.push_back(std::move(m));
    if (q.empty()) std::this_thread::sleep_for(50ms);
  }
}

// The first `n` messages of kind `t` that `c` hears within 20 s (fewer when no more came).
std::vector<json> heard(WsClient& c, const std::string& t, std::size_t n) {
  std::vector<json> got;
  while (got.size() < n) {
    json m = first_heard(c, t, [](const json&) { return true; });
    if (m.is_null()) break;
    got.push_back(std::move(m));
  }
  return got;
}
json next(WsClient& c, const std::string& t) {
  return first_heard(c, t, [](const json&) { return true; });
}

// The room as `c` is next told, once it holds `players` members.
json room_with(WsClient& c, std::size_t players) {
  return first_heard(c, "room",
                     [&](const json& r) { return r["room"]["players"].size() == players; })
      .value("room", json());
}

// The next room `c` hears in which member `id` is (or is not) online.
json room_when(WsClient& c, int id, bool online) {
  return first_heard(c, "room",
                     [&](const json& r) {
                       for (const json& p : r["room"]["players"])
                         if (p["id"] == id && p["online"] == online) return true;
                       return false;
                     })
      .value("room", json());
}

ServerOptions shared_options(const TempDir& dir, const RedisServer& redis) {
  ServerOptions o;
  o.redis = redis.url();
  o.db = dir.file("rank.db");
  o.lobby.grace = std::chrono::seconds(30);
  return o;
}

TEST_F(RelayInstances, APairSplitAcrossInstancesSharesItsRoomItsRaceAndItsTraffic) {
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
  const json changed = first_heard(b, "room", [](const json& r) {
    return r["room"]["route"] == 2 && r["room"]["players"][0]["role"] == "deliverer";
  });
  EXPECT_FALSE(changed.is_null());
  a.send(json{{"t", "start"}});
  const json sa = next(a, "start"), sb = next(b, "start");
  EXPECT_EQ(sa, sb);
  EXPECT_EQ(sb["route"], 2);

  // Race traffic both ways, in order, unchanged.
  for (int n = 0; n < 20; ++n) a.send(json{{"t", "r"}, {"d", {{"k", "s"}, {"n", n}}}});
  const std::vector<json> frames = heard(b, "r", 20);
  ASSERT_EQ(frames.size(), 20u);
  for (int n = 0; n < 20; ++n) EXPECT_EQ(frames[n]["d"]["n"], n);
  b.send(json{{"t", "r"}, {"d", {{"k", "t"}, {"n", 7}}}});
  EXPECT_EQ(next(a, "r")["d"]["n"], 7);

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
  EXPECT_FALSE(next(b2, "partner_left").is_null());
  c.send(json{{"t", "join"}, {"code", code}});
  const json third = room_with(c, 2);
  ASSERT_FALSE(third.is_null());
  EXPECT_EQ(third["owner"], jb["id"]);
}

// Redis killed and started again: each instance still holds its copy of the room, subscribes
// to its channel again, and race traffic crosses again without anyone reconnecting.
TEST_F(RelayInstances, RaceTrafficCrossesAgainOnceRedisIsBack) {
  TempDir dir;
  std::optional<RedisServer> redis(std::in_place, dir.path());
  ASSERT_TRUE(redis->ok) << redis->log();
  RelayHarness one(shared_options(dir, *redis)), two(shared_options(dir, *redis));
  WsClient a, b;
  ASSERT_TRUE(a.connect(one.port()));
  ASSERT_TRUE(b.connect(two.port()));
  a.hello("Ana");
  b.hello("Bia");
  a.send(json{{"t", "create"}});
  b.send(json{{"t", "join"}, {"code", a.recv_type("room")["room"]["code"]}});
  ASSERT_FALSE(room_with(b, 2).is_null());
  ASSERT_FALSE(room_with(a, 2).is_null());
  redis.reset();
  redis.emplace(dir.path());
  ASSERT_TRUE(redis->ok) << redis->log();
  // Meanwhile each instance may have found the other silent and shown its member away; once
  // both say they are alive again, frames cross again (the first ones may meet a connection
  // that has not yet noticed Redis went away).
  json got;
  for (int n = 0; n < 100 && got.is_null(); ++n) {
    a.send(json{{"t", "r"}, {"d", {{"k", "s"}, {"n", n}}}});
    for (const json& m : b.fence())
      if (m.value("t", "") == "r") got = m;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(got.is_null());
}

TEST_F(RelayInstances, AnInstanceKilledMidRaceLosesNeitherTheRoomNorTheRace) {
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
  EXPECT_EQ(next(b, "start")["seed"], seed);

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
  EXPECT_EQ(next(b, "r")["d"]["n"], 5);
  // The race is the one started before the kill: its end is taken with its seed (and refused
  // only for its record, which this scripted pilot does not have), not as "no race here".
  a2.send(json{{"t", "end"},
               {"id", "e1"},
               {"result", {{"score", 10}, {"stars", 0}}},
               {"seed", seed},
               {"record", "AQ=="}});
  const json err = a2.recv_type("err");
  EXPECT_EQ(err["code"], "bad_record") << err;
}

}  // namespace
}  // namespace relay
