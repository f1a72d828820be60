// Many changes of one room at once from two relay instances sharing it through a real Redis:
// joins for its one free seat, swaps from both members, a leave meeting a join. Each change is
// made once, on the room as the other instance left it: never a room of three, never a swap lost,
// and every client is told what really happened (the seat, or "room_full"; the roles the store
// holds).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/heard.h"
#include "support/relay_harness.h"
#include "support/shared_rooms.h"

namespace relay {
namespace {

using nlohmann::json;
using testing::first_heard;
using testing::RedisServer;
using testing::RelayHarness;
using testing::room_with;
using testing::TempDir;
using testing::WsClient;

class SharedChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::all_unread().clear();
    ASSERT_TRUE(redis.ok) << redis.log();
    ASSERT_TRUE(one.ok && two.ok);
  }
  static ServerOptions options(const TempDir& dir, const RedisServer& redis) {
    ServerOptions o = testing::shared_options(dir, redis);
    o.lobby.per_address.exempt_loopback = true;  // every player of the case comes from here
    return o;
  }
  // A client of `relay` that said hello; its id.
  std::int64_t player(WsClient& c, RelayHarness& relay, const std::string& name) {
    EXPECT_TRUE(c.connect(relay.port()));
    return c.hello(name).value("id", std::int64_t{0});
  }
  // The room as the store holds it, and its version: how many changes it took.
  json stored(const std::string& code) {
    const std::string value = redis.get("tavro:room:" + code);
    const auto space = value.find(' ');
    if (space == std::string::npos) return {};
    json room = json::parse(value.substr(space + 1), nullptr, false);
    room["version"] = std::stoll(value.substr(0, space));
    return room;
  }
  // The latest room `c` is told, once it is the one the store holds (within 20 s: news from the
  // other instance comes a moment after the change). Every change was made before this is
  // asked, so a room read again after it is the store's: nothing later can contradict it.
  json told_as_stored(WsClient& c, const json& store) {
    json want = json::array();
    for (const json& m : store["members"])
      want.push_back({m["id"], m["pilot"] ? "pilot" : "deliverer"});
    return first_heard(c, "room",
                       [&](const json& r) {
                         json shown = json::array();
                         for (const json& p : r["room"]["players"])
                           shown.push_back({p["id"], p["role"]});
                         return shown == want;
                       })
        .value("room", json());
  }

  TempDir dir;
  RedisServer redis{dir.path()};
  RelayHarness one{options(dir, redis)}, two{options(dir, redis)};
};

TEST_F(SharedChanges, TwoJoinsForOneFreeSeatGiveItToOneAndTellTheOtherTheRoomIsFull) {
  for (int trial = 0; trial < 40; ++trial) {
    testing::all_unread().clear();  // this trial's clients may have an earlier one's addresses
    WsClient owner, x, y;
    const std::int64_t o = player(owner, one, "Dona");
    // The joiners on both instances, one beside the owner, in either order.
    RelayHarness& x_at = trial % 2 ? one : two;
    RelayHarness& y_at = trial % 2 ? two : one;
    const std::int64_t xi = player(x, x_at, "Xis"), yi = player(y, y_at, "Ipsilon");
    owner.send(json{{"t", "create"}});
    const std::string code = owner.recv_type("room")["room"]["code"];
    const json join = {{"t", "join"}, {"code", code}};
    x.send(join);
    y.send(join);
    // Each joiner's answer: the room it is in, or the refusal.
    auto answer = [&](WsClient& c, std::int64_t id) -> std::string {
      for (;;) {
        const auto m = c.recv();
        if (!m) return "nothing";
        if ((*m)["t"] == "err") return (*m)["code"];
        if ((*m)["t"] != "room") continue;
        const json& players = (*m)["room"]["players"];
        EXPECT_LE(players.size(), 2u) << *m;
        for (const json& p : players)
          if (p["id"] == id) return players.size() == 2 ? "in" : "alone";
      }
    };
    const std::string ax = answer(x, xi), ay = answer(y, yi);
    ASSERT_TRUE((ax == "in" && ay == "room_full") || (ax == "room_full" && ay == "in"))
        << "trial " << trial << ": " << ax << " / " << ay;
    const std::int64_t winner = ax == "in" ? xi : yi, loser = ax == "in" ? yi : xi;
    const json room = room_with(owner, 2);
    ASSERT_FALSE(room.is_null()) << "trial " << trial;
    EXPECT_EQ(room["players"][0]["id"], o);
    EXPECT_EQ(room["players"][1]["id"], winner);
    const json held = stored(code);
    ASSERT_EQ(held["members"].size(), 2u) << held;
    EXPECT_EQ(held["members"][1]["id"], winner);
    EXPECT_EQ(held["version"], 2) << "created, then joined once";
    // The one refused never hears of a room it is in.
    for (const json& m : (ax == "in" ? y : x).fence()) {
      if (m["t"] != "room") continue;
      for (const json& p : m["room"]["players"]) EXPECT_NE(p["id"], loser) << m;
    }
  }
}

TEST_F(SharedChanges, SwapsFromBothMembersAtOnceAreEachMadeOnce) {
  WsClient a, b;
  const std::int64_t ai = player(a, one, "Ana"), bi = player(b, two, "Bia");
  const std::string code = pair_across(a, b);
  ASSERT_FALSE(code.empty());
  // Thirteen swaps, sent from both instances without waiting for any answer.
  for (int n = 0; n < 7; ++n) {
    a.send(json{{"t", "swap"}});
    if (n < 6) b.send(json{{"t", "swap"}});
  }
  // Once both fences are answered, each instance has made its own: what was heard meanwhile
  // stays to be read.
  for (WsClient* c : {&a, &b})
    for (json& m : c->fence()) testing::unread(*c).push_back(std::move(m));
  // Each one made on the room as the one before left it: Ana, pilot at first, ends delivering.
  const json held = stored(code);
  EXPECT_EQ(held["version"], 2 + 13) << held;
  ASSERT_EQ(held["members"].size(), 2u) << held;
  EXPECT_EQ(held["members"][0], json({{"id", ai}, {"pilot", false}}));
  EXPECT_EQ(held["members"][1], json({{"id", bi}, {"pilot", true}}));
  EXPECT_FALSE(told_as_stored(a, held).is_null());
  EXPECT_FALSE(told_as_stored(b, held).is_null());
}

TEST_F(SharedChanges, ALeaveMeetingAJoinLeavesTheRoomAsEveryoneIsTold) {
  for (int trial = 0; trial < 20; ++trial) {
    testing::all_unread().clear();
    WsClient a, b, c;
    const std::int64_t ai = player(a, one, "Ana");
    player(b, two, "Bia");
    const std::int64_t ci = player(c, trial % 2 ? one : two, "Cris");
    a.send(json{{"t", "create"}});
    const std::string code = a.recv_type("room")["room"]["code"];
    b.send(json{{"t", "join"}, {"code", code}});
    ASSERT_FALSE(room_with(a, 2).is_null());
    b.send(json{{"t", "leave"}});
    c.send(json{{"t", "join"}, {"code", code}});
    EXPECT_FALSE(b.recv_type("left").is_null());
    // Cris is in, with Ana, or was told the room was full, and Ana is left alone.
    json got;
    for (auto m = c.recv(); m; m = c.recv())
      if ((*m)["t"] == "err" || (*m)["t"] == "room") {
        got = *m;
        break;
      }
    const bool in = got["t"] == "room";
    if (!in) {
      EXPECT_EQ(got["code"], "room_full") << got;
    }
    const json held = stored(code);
    ASSERT_EQ(held["members"].size(), in ? 2u : 1u) << "trial " << trial << ": " << held;
    EXPECT_EQ(held["members"][0]["id"], ai);
    if (in) {
      EXPECT_EQ(held["members"][1]["id"], ci);
    }
    const json told = told_as_stored(a, held);
    EXPECT_FALSE(told.is_null()) << "trial " << trial << ": " << held;
  }
}

}  // namespace
}  // namespace relay
