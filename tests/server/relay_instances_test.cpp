// Two relay instances sharing their rooms through a real Redis: a room made on one is joined on
// the other, its changes and its race traffic cross between them, and a player may come back on
// either instance with its token, also after the one it was on was killed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <set>

#include "support/heard.h"
#include "support/relay_harness.h"
#include "support/relay_process.h"
#include "support/settle.h"
#include "support/shared_rooms.h"

namespace relay {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::all_unread;
using testing::first_heard;
using testing::heard;
using testing::next;
using testing::RedisServer;
using testing::RelayHarness;
using testing::RelayProcess;
using testing::room_when;
using testing::room_with;
using testing::TempDir;
using testing::WsClient;

// Each case starts with nothing unread: a client of an earlier case may have had the same
// address.
class RelayInstances : public ::testing::Test {
 protected:
  void SetUp() override { all_unread().clear(); }
};

TEST_F(RelayInstances, APairSplitAcrossInstancesSharesItsRoomItsRaceAndItsTraffic) {
  TempDir dir;
  RedisServer redis(dir.path());
  ASSERT_TRUE(redis.ok) << redis.log();
  RelayHarness one(testing::shared_options(dir, redis)), two(testing::shared_options(dir, redis));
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

// Race traffic of a split pair, both ways, until a frame gets through each way (bounded); the
// time it took.
double seconds_until_frames_cross(WsClient& a, WsClient& b) {
  const auto from = std::chrono::steady_clock::now();
  for (const auto& [to, from_client] : {std::pair{&b, &a}, std::pair{&a, &b}}) {
    bool got = false;
    for (int n = 0; n < 200 && !got; ++n) {
      from_client->send(json{{"t", "r"}, {"d", {{"k", "s"}, {"n", n}}}});
      for (json& m : to->fence()) {
        if (m.value("t", "") == "r") got = true;
        testing::unread(*to).push_back(std::move(m));
      }
      if (!got) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(got);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Redis killed mid-race, then started again empty. Meanwhile each player is told its partner is
// away (the traffic between them has nowhere to go); once Redis is back each instance writes
// back what it holds and subscribes again, and the race goes on by itself: nobody reconnects.
TEST_F(RelayInstances, ASplitRaceHearsOfARedisOutageAndGoesOnByItselfOnceRedisIsBackEmpty) {
  TempDir dir;
  std::optional<RedisServer> redis(std::in_place, dir.path());
  ASSERT_TRUE(redis->ok) << redis->log();
  RelayHarness one(testing::shared_options(dir, *redis)), two(testing::shared_options(dir, *redis));
  WsClient a, b;
  ASSERT_TRUE(a.connect(one.port()));
  ASSERT_TRUE(b.connect(two.port()));
  const std::int64_t ai = a.hello("Ana")["id"], bi = b.hello("Bia")["id"];
  const std::string code = pair_across(a, b);
  ASSERT_FALSE(code.empty());
  a.send(json{{"t", "start"}});
  const long long seed = next(a, "start")["seed"];
  EXPECT_EQ(next(b, "start")["seed"], seed);
  seconds_until_frames_cross(a, b);

  redis.reset();
  EXPECT_FALSE(room_when(a, bi, false).is_null()) << "Ana is not told Bia is away";
  EXPECT_FALSE(room_when(b, ai, false).is_null()) << "Bia is not told Ana is away";

  redis.emplace(dir.path());
  ASSERT_TRUE(redis->ok) << redis->log();
  const auto back = std::chrono::steady_clock::now();
  EXPECT_FALSE(room_when(a, bi, true).is_null());
  EXPECT_FALSE(room_when(b, ai, true).is_null());
  seconds_until_frames_cross(a, b);
  std::printf("[figure] race traffic crossed both ways again %.2f s after Redis came back\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
  // Written back whole: the room, its members and the race going on in it.
  const std::string held = redis->get("tavro:room:" + code);
  const json room = json::parse(held.substr(held.find(' ') + 1), nullptr, false);
  ASSERT_TRUE(room.is_object()) << held;
  EXPECT_EQ(room["members"].size(), 2u);
  EXPECT_EQ(room["racing"], true);
  EXPECT_EQ(room["race_seed"], seed);
  // The race is the one started before the outage: its end is taken with its seed (and refused
  // only for its record, which this scripted pilot does not have).
  a.send(json{{"t", "end"},
              {"id", "e1"},
              {"result", {{"score", 10}, {"stars", 0}}},
              {"seed", seed},
              {"record", "AQ=="}});
  EXPECT_EQ(next(a, "err")["code"], "bad_record");
}

// Redis as a primary and its replica, watched by a Sentinel that the relays ask where the primary
// is. The primary is killed mid-race: the Sentinel promotes the replica, the relays find it
// through the Sentinel, and the split race goes on by itself, its room changing on the new
// primary as before.
TEST_F(RelayInstances, RelaysFollowTheNewPrimaryAfterASentinelFailover) {
  TempDir dir;
  const unsigned short p1 = testing::free_port();
  unsigned short p2 = testing::free_port(), ps = testing::free_port();
  for (int i = 0; i < 100 && (p2 == p1 || ps == p1 || ps == p2); ++i) {
    p2 = testing::free_port();
    ps = testing::free_port();
  }
  testing::RedisNode primary(dir.path() / "primary", p1);
  ASSERT_TRUE(primary.ok) << primary.log();
  testing::RedisNode replica(dir.path() / "replica", p2, p1);
  ASSERT_TRUE(replica.ok) << replica.log();
  ASSERT_TRUE(tavro::testing::settle([&] { return replica.synced(); }, true)) << replica.log();
  testing::RedisSentinel sentinel(dir.path() / "sentinel", ps, p1);
  ASSERT_TRUE(sentinel.ok) << sentinel.log();
  ASSERT_TRUE(tavro::testing::settle([&] { return sentinel.knows_replicas(1); }, true))
      << sentinel.log();

  ServerOptions o;
  o.redis = sentinel.url();
  o.db = dir.file("rank.db");
  o.lobby.grace = std::chrono::seconds(30);
  RelayHarness one(o), two(o);
  ASSERT_TRUE(one.ok && two.ok);
  WsClient a, b;
  ASSERT_TRUE(a.connect(one.port()));
  ASSERT_TRUE(b.connect(two.port()));
  const std::int64_t ai = a.hello("Ana")["id"], bi = b.hello("Bia")["id"];
  const std::string code = pair_across(a, b);
  ASSERT_FALSE(code.empty());
  a.send(json{{"t", "start"}});
  const long long seed = next(a, "start")["seed"];
  EXPECT_EQ(next(b, "start")["seed"], seed);
  seconds_until_frames_cross(a, b);
  // What the relays wrote has reached the replica before the primary goes.
  ASSERT_TRUE(
      tavro::testing::settle([&] { return !replica.cli("GET tavro:room:" + code).empty(); }, true));

  const auto killed = std::chrono::steady_clock::now();
  primary.kill();
  ASSERT_EQ(tavro::testing::settle([&] { return sentinel.primary_port(); }, std::to_string(p2),
                                   std::chrono::seconds(30)),
            std::to_string(p2))
      << sentinel.log();
  seconds_until_frames_cross(a, b);
  EXPECT_FALSE(room_when(a, bi, true).is_null());
  EXPECT_FALSE(room_when(b, ai, true).is_null());
  std::printf("[figure] race traffic crossed both ways again %.2f s after the primary died\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
  // The room lives on the new primary and changes there, one version after the other.
  a.send(json{{"t", "swap"}});
  const json swapped = first_heard(
      b, "room", [&](const json& r) { return r["room"]["players"][0]["role"] == "deliverer"; });
  EXPECT_FALSE(swapped.is_null());
  const std::string held = replica.cli("GET tavro:room:" + code);
  EXPECT_NE(held.find("\"pilot\":false"), std::string::npos) << held;
}

// While Redis is away no player is made (a new one would need an id the store vouches for), and
// once it is back empty, the ids it no longer holds are still never given again: every new
// player is itself, and what it does touches nobody else's room.
TEST_F(RelayInstances, NoIdentityIsMadeWhileRedisIsAwayNorGivenTwiceAfterItComesBackEmpty) {
  TempDir dir;
  std::optional<RedisServer> redis(std::in_place, dir.path());
  ASSERT_TRUE(redis->ok) << redis->log();
  RelayHarness one(testing::shared_options(dir, *redis)), two(testing::shared_options(dir, *redis));
  WsClient u, v;
  ASSERT_TRUE(u.connect(one.port()));
  ASSERT_TRUE(v.connect(two.port()));
  const json ju = u.hello("Ana"), jv = v.hello("Bia");
  u.send(json{{"t", "create"}});
  const std::string code = u.recv_type("room")["room"]["code"];
  v.send(json{{"t", "join"}, {"code", code}});
  ASSERT_FALSE(room_with(u, 2).is_null());

  redis.reset();
  for (RelayHarness* relay : {&one, &two}) {
    WsClient n;
    ASSERT_TRUE(n.connect(relay->port()));
    n.send(json{{"t", "hello"}, {"name", "Novo"}, {"token", ""}});
    EXPECT_EQ(n.recv_type("err")["code"], "server_full");
    EXPECT_FALSE(n.recv().has_value());  // and the connection ends, for the client to retry
  }

  redis.emplace(dir.path());
  ASSERT_TRUE(redis->ok) << redis->log();
  std::set<std::int64_t> ids{ju["id"].get<std::int64_t>(), jv["id"].get<std::int64_t>()};
  std::vector<std::unique_ptr<WsClient>> fresh;
  for (int i = 0; i < 12; ++i) {
    // Refused until the instance has heard Redis answer again, as the game is: it comes again.
    json jn;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!jn.contains("id") && std::chrono::steady_clock::now() < until) {
      fresh.emplace_back(std::make_unique<WsClient>());
      ASSERT_TRUE(fresh.back()->connect((i % 2 ? two : one).port()));
      jn = fresh.back()->hello("Novo");
      if (!jn.contains("id")) std::this_thread::sleep_for(100ms);
    }
    WsClient& n = *fresh.back();
    ASSERT_TRUE(jn.contains("id")) << jn;
    EXPECT_TRUE(ids.insert(jn["id"].get<std::int64_t>()).second) << "id given twice: " << jn;
    // Its own requests are its own: a room of its own, then out of it again.
    n.send(json{{"t", "create"}});
    const json mine = n.recv_type("room");
    EXPECT_NE(mine["room"]["code"], code);
    EXPECT_EQ(mine["room"]["owner"], jn["id"]);
    n.send(json{{"t", "leave"}});
    EXPECT_FALSE(n.recv_type("left").is_null());
  }
  for (WsClient* c : {&u, &v})
    for (const json& m : c->fence()) {
      EXPECT_NE(m.value("t", ""), "left") << m;
      EXPECT_NE(m.value("t", ""), "partner_left") << m;
    }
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
  const long long seed = a.recv_type("start")["seed"];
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
