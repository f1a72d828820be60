// Game clients meeting on a real relay: the whole room life cycle as two and three players see it.

#include <gtest/gtest.h>

#include "support/net_pump.h"
#include "support/relay_harness.h"

namespace tavro {
namespace {

using nlohmann::json;
using relay::testing::RelayHarness;
using testing::config;
using testing::pump;

// A client with a log of the messages it was given.
struct Player {
  Player(const std::string& url, const std::string& name) : net(config(url, name)) {
    net.message.connect(tracker, [this](const json& m) { got.push_back(m); });
  }
  bool saw(const std::string& t) const {
    for (const auto& m : got)
      if (m.value("t", "") == t) return true;
    return false;
  }
  json last(const std::string& t) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->value("t", "") == t) return *it;
    return {};
  }
  Net net;
  std::vector<json> got;
  eng::Tracker tracker;
};

bool online(Player& p) {
  return p.net.state() == "online" && p.net.my_id() != 0;
}

class NetRelayTest : public ::testing::Test {
 protected:
  // `a` creates a room and `b` joins it.
  void meet(Player& a, Player& b) {
    a.net.connect_server();
    b.net.connect_server();
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(a) && online(b); }));
    a.net.send({{"t", "create"}});
    ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.net.in_room(); }));
    b.net.send({{"t", "join"}, {"code", a.net.room()["code"]}});
    ASSERT_TRUE(pump({&a.net, &b.net},
                     [&] { return b.net.in_room() && a.net.room()["players"].size() == 2; }));
  }
};

TEST_F(NetRelayTest, ConnectOnceSendNothingWhileOfflineThenMeetInARoom) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  std::vector<std::string> states;
  a.net.status_changed.connect(a.tracker, [&](const std::string& s) { states.push_back(s); });
  a.net.send({{"t", "create"}});  // not connected: dropped
  a.net.update(0.016);
  EXPECT_EQ(a.net.state(), "offline");
  a.net.connect_server();
  a.net.connect_server();
  meet(a, b);
  EXPECT_EQ(states, (std::vector<std::string>{"connecting", "online"}));
  EXPECT_EQ(relay::testing::http_get(relay.port(), "/health").second,
            R"({"rooms":1,"connections":2})");
  EXPECT_GT(a.net.ping_ms(), -1);
  EXPECT_TRUE(a.net.is_owner());
  EXPECT_FALSE(b.net.is_owner());
  EXPECT_EQ(a.net.me()["name"], "Ana");
  EXPECT_EQ(a.net.partner()["name"], "Bia");
  EXPECT_EQ(b.net.me()["role"], "deliverer");
  EXPECT_EQ(b.net.partner()["role"], "pilot");
  EXPECT_EQ(a.net.token().size(), 32u);
}

TEST_F(NetRelayTest, SwapRouteStartAndRaceTrafficInOrder) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  meet(a, b);
  a.net.send({{"t", "swap"}});
  a.net.send({{"t", "route"}, {"route", 2}});
  ASSERT_TRUE(pump({&a.net, &b.net},
                   [&] { return b.net.room()["route"] == 2 && b.net.me()["role"] == "pilot"; }));
  b.net.send({{"t", "start"}});  // not the owner
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return b.saw("err"); }));
  a.net.send({{"t", "start"}});
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.saw("start") && b.saw("start"); }));
  EXPECT_EQ(a.last("start"), b.last("start"));
  EXPECT_EQ(a.last("start")["route"], 2);

  const int N = 300;
  for (int i = 0; i < N; ++i) {
    b.net.relay({{"k", "s"}, {"i", i}, {"t", i * 0.05}});
    if (i % 20 == 0) a.net.relay({{"k", "th"}, {"i", i}});
    if (i % 10 == 0) pump({&a.net, &b.net}, [] { return true; });
  }
  auto relayed = [](const Player& p) {
    std::vector<int> v;
    for (const auto& m : p.got)
      if (m.value("t", "") == "r") v.push_back(m["d"]["i"]);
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
  EXPECT_FALSE(b.net.in_room());
  EXPECT_EQ(b.net.token(), "");
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    return a.saw("partner_left") && b.saw("left") && a.net.room()["players"].size() == 1;
  }));
  EXPECT_TRUE(a.net.partner().empty());
  // The next connection says hello with no token: a new player.
  b.net.reconnect_now();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(b) && b.net.my_id() != old_id; }));
  EXPECT_FALSE(b.net.in_room());
}

TEST_F(NetRelayTest, DroppedConnectionReturnsWithItsTokenToItsRoom) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  Player a(relay.url(), "Ana"), b(relay.url(), "Bia");
  meet(a, b);
  const int id = b.net.my_id();
  const std::string code = b.net.room()["code"];
  b.got.clear();
  b.net.reconnect_now();
  EXPECT_EQ(b.net.state(), "connecting");
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return online(b) && b.saw("joined"); }));
  EXPECT_EQ(b.net.my_id(), id);
  EXPECT_EQ(b.net.room()["code"], code);
  ASSERT_TRUE(
      pump({&a.net, &b.net}, [&] { return a.net.partner()["online"] == true && b.saw("room"); }));
  a.net.send({{"t", "start"}});
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return b.saw("start"); }));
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
  ASSERT_TRUE(
      pump({&a.net}, [&] { return a.saw("partner_left") && a.net.room()["players"].size() == 1; }));
  bool shown_offline = false;
  for (const auto& m : a.got)
    if (m.value("t", "") == "room" && m["room"]["players"].size() == 2 &&
        m["room"]["players"][1]["online"] == false)
      shown_offline = true;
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
  c.net.send({{"t", "join"}, {"code", a.net.room()["code"]}});
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return c.saw("err"); }));
  EXPECT_EQ(c.last("err")["msg"], "A sala está cheia.");
  c.got.clear();
  c.net.send({{"t", "join"}, {"code", a.net.room()["code"] == "ZZZZ" ? "YYYY" : "ZZZZ"}});
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return c.saw("err"); }));
  EXPECT_EQ(c.last("err")["msg"], "Nenhuma sala com esse código.");
  b.net.send({{"t", "route"}, {"route", 1}});
  ASSERT_TRUE(pump({&a.net, &b.net, &c.net}, [&] { return b.saw("err"); }));
  EXPECT_EQ(b.last("err")["msg"], "Só quem criou a sala pode fazer isso.");
  EXPECT_FALSE(c.net.in_room());
  EXPECT_EQ(a.net.room()["route"], 0);
}

}  // namespace
}  // namespace tavro
