// Game clients meeting on a real relay: the whole room life cycle as two and three players see it.

#include <gtest/gtest.h>

#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "support/net_pump.h"
#include "support/relay_harness.h"

namespace tavro {
namespace {

namespace proto = protocol;
using relay::testing::RelayHarness;
using testing::config;
using testing::pump;

// A client with a log of the messages it was given.
struct Player {
  // The handler captures this, so a Player must not move once built. It is connected here, before
  // a test can call connect_server.
  Player(const std::string& url, const std::string& name) : net(config(url, name)) {
    net.message.connect(tracker, [this](const proto::ServerMessage& m) { got.push_back(m); });
  }
  template <class T>
  bool saw() const {
    return last<T>() != nullptr;
  }
  template <class T>
  const T* last() const {
    // Runs from the back, so the newest T wins. The pointer leads into got and is lost when got is
    // cleared or has to grow.
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (auto* m = std::get_if<T>(&*it)) return m;
    return nullptr;
  }
  Net net;
  std::vector<proto::ServerMessage> got;
  eng::Tracker tracker;
};

bool online(Player& p) {
  return p.net.online() && p.net.my_id() != 0;
}

class NetRelayTest : public ::testing::Test {
 protected:
  // `a` creates a room and `b` joins it.
  void meet(Player& a, Player& b) {
    a.net.connect_server();
    b.net.connect_server();
    // create_room is dropped while offline, so both must be online before the first request.
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(a) && online(b); }));
    a.net.create_room();
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.net.in_room(); }));
    b.net.join_room(a.net.room().code);
    // The two clients learn of the join through messages of their own, so both views are checked
    // before a test relies on either.
    ASSERT_TRUE(pump({&a.net, &b.net},
                     [&] { return b.net.in_room() && a.net.room().players.size() == 2; }));
  }
};

TEST_F(NetRelayTest, ConnectOnceSendNothingWhileOfflineThenMeetInARoom) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  std::vector<NetState> states;
  a.net.status_changed.connect(a.tracker, [&](NetState s) { states.push_back(s); });
  a.net.create_room();  // not connected: dropped
  a.net.update(0.016);
  EXPECT_EQ(a.net.state(), NetState::Offline);
  a.net.connect_server();
  a.net.connect_server();
  meet(a, b);
  // connect_server was called three times on this client, twice above and once in meet, yet it
  // went through Connecting once.
  EXPECT_EQ(states, (std::vector<NetState>{NetState::Connecting, NetState::Online}));
  // Two connections for two clients: the repeated calls opened no more at the relay. One room: the
  // create_room made offline was not sent later.
  EXPECT_EQ(relay::testing::http_get(relay.port(), "/health").second,
            R"({"rooms":1,"connections":2,"reports_ranked":0,"reports_refused":0})");
  EXPECT_GT(a.net.ping_ms(), -1);
  EXPECT_TRUE(a.net.is_owner());
  EXPECT_FALSE(b.net.is_owner());
  ASSERT_TRUE(a.net.me() && a.net.partner() && b.net.me() && b.net.partner());
  EXPECT_EQ(a.net.me()->name, "Ana");
  EXPECT_EQ(a.net.partner()->name, "Bia");
  EXPECT_EQ(b.net.me()->role, proto::Role::Deliverer);
  EXPECT_EQ(b.net.partner()->role, proto::Role::Pilot);
  EXPECT_EQ(a.net.token().size(), 32u);
}

TEST_F(NetRelayTest, SwapRouteStartAndRaceTrafficInOrder) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  meet(a, b);
  a.net.swap_roles();
  a.net.choose_route(2);
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    // b joined as Deliverer, so being Pilot shows the swap; me() is tested before use as it can be
    // null.
    return b.net.room().route == 2 && b.net.me() && b.net.me()->role == proto::Role::Pilot;
  }));
  b.net.start_race();  // not the owner
  // The refusal is awaited before the owner starts, so the RaceStart seen next is the owner's
  // doing.
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return b.saw<proto::Refusal>(); }));
  a.net.start_race();
  ASSERT_TRUE(pump({&a.net, &b.net},
                   [&] { return a.saw<proto::RaceStart>() && b.saw<proto::RaceStart>(); }));
  EXPECT_EQ(*a.last<proto::RaceStart>(), *b.last<proto::RaceStart>());
  EXPECT_EQ(a.last<proto::RaceStart>()->route, 2);

  const int N = 300;
  for (int i = 0; i < N; ++i) {
    b.net.relay(nlohmann::json{{"k", "s"}, {"i", i}, {"t", i * 0.05}}.dump());
    // Traffic the other way at the same time: i = 0, 20, and so on to 280, which is 300 / 20 = 15
    // messages.
    if (i % 20 == 0) a.net.relay(nlohmann::json{{"k", "th"}, {"i", i}}.dump());
    // The condition is true at once, so this pumps briefly after every tenth step and lets the two
    // directions mix instead of sending 300 in one burst.
    if (i % 10 == 0) pump({&a.net, &b.net}, [] { return true; });
  }
  auto relayed = [](const Player& p) {
    std::vector<int> v;
    for (const auto& m : p.got)
      if (auto* r = std::get_if<proto::Relay>(&m)) v.push_back(nlohmann::json::parse(r->d)["i"]);
    return v;
  };
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return relayed(a).size() == N; }));
  std::vector<int> want(N);
  for (int i = 0; i < N; ++i) want[i] = i;
  EXPECT_EQ(relayed(a), want);
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return relayed(b).size() == N / 20; }));
  EXPECT_EQ(relayed(b).back(), 280);
}

TEST_F(NetRelayTest, LeaveClearsAtOnceAndThePartnerHearsOfIt) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  meet(a, b);
  const int old_id = b.net.my_id();
  b.net.leave_room();
  // No pump since leave_room: the client clears its room and token itself, without waiting for
  // LeftRoom.
  EXPECT_FALSE(b.net.in_room());
  EXPECT_EQ(b.net.token(), "");
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    return a.saw<proto::PartnerLeft>() && b.saw<proto::LeftRoom>() &&
           a.net.room().players.size() == 1;
  }));
  EXPECT_EQ(a.net.partner(), nullptr);
  // The next connection says hello with no token: a new player.
  b.net.reconnect_now();
  // The new id shows that the relay took b for someone new; with the token kept the old id
  // returns, as the next test shows.
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(b) && b.net.my_id() != old_id; }));
  EXPECT_FALSE(b.net.in_room());
}

TEST_F(NetRelayTest, DroppedConnectionReturnsWithItsTokenToItsRoom) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  meet(a, b);
  const auto id = b.net.my_id();
  const std::string code = b.net.room().code;
  // Clears out the Joined of the first meeting, which would otherwise satisfy part of the wait
  // below too early.
  b.got.clear();
  b.net.reconnect_now();
  EXPECT_EQ(b.net.state(), NetState::Connecting);
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(b) && b.saw<proto::Joined>(); }));
  EXPECT_EQ(b.net.my_id(), id);
  EXPECT_EQ(b.net.room().code, code);
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    return a.net.partner() && a.net.partner()->online && b.saw<proto::RoomUpdate>();
  }));
  a.net.start_race();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return b.saw<proto::RaceStart>(); }));
}

TEST_F(NetRelayTest, GraceExpiryRemovesTheAbsentPartner) {
  relay::ServerOptions opt;
  opt.lobby.grace = std::chrono::milliseconds(200);
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana");
  auto b = std::make_unique<Player>(relay.url(), "Bia");
  meet(a, *b);
  b.reset();  // the phone is gone
  // It shows as offline first, then is removed; the two may arrive in one frame.
  ASSERT_TRUE(pump(
      {&a.net}, [&] { return a.saw<proto::PartnerLeft>() && a.net.room().players.size() == 1; }));
  bool shown_offline = false;
  // The log is searched because the room's present state has moved on: the list of two with b
  // offline is gone once b is removed. The size is tested before players[1] is read, as later
  // updates may hold one player.
  for (const auto& m : a.got)
    if (auto* r = std::get_if<proto::RoomUpdate>(&m))
      if (r->room.players.size() == 2 && !r->room.players[1].online) shown_offline = true;
  EXPECT_TRUE(shown_offline);
  EXPECT_TRUE(a.net.is_owner());
}

TEST_F(NetRelayTest, ThirdPlayerMeetsAFullRoomAndAWrongCode) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia"), c(relay.url(), "Caio");
  meet(a, b);
  c.net.connect_server();
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return online(c); }));
  c.net.join_room(a.net.room().code);
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return c.saw<proto::Refusal>(); }));
  EXPECT_EQ(c.last<proto::Refusal>()->code, proto::RefusalCode::RoomFull);
  c.got.clear();
  // ZZZZ could be the real code; then YYYY is tried, so the code is wrong in either case.
  c.net.join_room(a.net.room().code == "ZZZZ" ? "YYYY" : "ZZZZ");
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return c.saw<proto::Refusal>(); }));
  EXPECT_EQ(c.last<proto::Refusal>()->code, proto::RefusalCode::NoSuchRoom);
  b.net.choose_route(1);
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return b.saw<proto::Refusal>(); }));
  EXPECT_EQ(b.last<proto::Refusal>()->code, proto::RefusalCode::NotOwner);
  EXPECT_FALSE(c.net.in_room());
  EXPECT_EQ(a.net.room().route, 0);
}

TEST_F(NetRelayTest, AReportMadeOfflineIsSentOnReturnAndForgottenOnceAcknowledged) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  meet(a, b);
  a.net.start_race();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return b.saw<proto::RaceStart>(); }));
  // The race ends while the pilot's connection is being replaced: the report is kept.
  const int seed = b.last<proto::RaceStart>()->seed;
  BotRace race(0, seed);
  const RaceResult res = race.run();
  // The order matters: the link is dropped first, so the report finds the client offline and has
  // to wait for the new connection.
  a.net.reconnect_now();
  a.net.report_end(res.score, res.stars,
                   nlohmann::json{{"score", res.score}, {"stars", res.stars}}.dump(), seed,
                   record_to_text(race.sim().record));
  EXPECT_EQ(a.net.unacknowledged_reports(), 1u);
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.saw<proto::ReportAck>(); }));
  EXPECT_EQ(a.net.unacknowledged_reports(), 0u);
  // A second reconnection sends nothing again; the ranking has the race once.
  a.net.reconnect_now();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(a); }));
  b.net.ask_ranking();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return b.saw<proto::Ranking>(); }));
  // One row although a connected twice more after the race: once to send the report, and once with
  // nothing left to send.
  EXPECT_EQ(b.last<proto::Ranking>()->data.routes[0].size(), 1u);
}

// A race may start (and ask for its seed) before the relay's first seed has come: asking again
// and again must not make the relay forget the seed the client is about to race on.
TEST_F(NetRelayTest, ASeedTakenWhileNoneHasComeYetIsOneTheRelayStillRanks) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana");
  a.net.connect_server();
  // Waits for the link alone, not for SeedGiven, so the asking below can start while no seed has
  // come.
  ASSERT_TRUE(pump({&a.net}, [&] { return a.net.online(); }));
  std::optional<int> seed;
  // Up to four times SEEDS_HELD requests without a pump between them: if each made the relay give
  // a new seed, the oldest would have fallen out of those it holds.
  for (int i = 0; i < 4 * proto::SEEDS_HELD && !seed; ++i) seed = a.net.take_seed();
  // Once a seed is held, the left side ends the wait without taking another, so the race and its
  // report use the same one.
  ASSERT_TRUE(pump({&a.net}, [&] { return seed || (seed = a.net.take_seed()).has_value(); }));
  BotRace race(2, *seed);
  const RaceResult res = race.run();
  a.net.report_score(2, res.score, res.stars, "Ana & Redi-riv", proto::ReportMode::SoloPilot, *seed,
                     record_to_text(race.sim().record));
  // A refusal ends the wait as well, so the test fails with the code and not by running out of
  // time.
  ASSERT_TRUE(pump({&a.net}, [&] { return a.saw<proto::ReportAck>() || a.saw<proto::Refusal>(); }));
  // The text after << is built only on failure, and then the wait has ended on a Refusal, so the
  // pointer is not null.
  EXPECT_TRUE(a.saw<proto::ReportAck>())
      << proto::refusal_code_name(a.last<proto::Refusal>()->code);
}

}  // namespace
}  // namespace tavro
