// An online race through a real relay: two game clients meet in a room on loopback, one hosts
// the race and the other mirrors it, and the guest's connection drops and comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/online_guest.h"
#include "game/online_host.h"
#include "game/online_payload.h"
#include "rules/bots.h"
#include "rules/route.h"
#include "support/net_pump.h"
#include "support/relay_harness.h"

namespace tavro {
namespace {

using nlohmann::json;
using relay::testing::RelayHarness;
using testing::pump;

constexpr double FRAME = 1.0 / 60.0;

// One device: its client, its simulation and its side of the race, wired as the race wires them.
struct Device {
  Device(const std::shared_ptr<std::string>& url, const std::string& name, bool hosting)
      : net(config(url, name)), sim(Route::create(2, 99)) {
    auto relay = [this](const json& d) { net.relay(d.dump()); };
    if (hosting) {
      host = std::make_unique<OnlineHost>(sim, relay);
    } else {
      guest = std::make_unique<OnlineGuest>(sim, relay);
    }
    net.message.connect(tracker, [this](const protocol::ServerMessage& m) { on_net(m); });
  }
  static NetConfig config(const std::shared_ptr<std::string>& url, const std::string& name) {
    NetConfig c;
    c.server_url = [url] { return *url; };
    c.player_name = [name] { return name; };
    return c;
  }
  void on_net(const protocol::ServerMessage& m) {
    if (std::holds_alternative<protocol::RoomUpdate>(m)) {
      partner_online = OnlinePayload::partner_online(net.partner());
      presence.push_back(partner_online);
    } else if (auto* r = std::get_if<protocol::Relay>(&m)) {
      const json d = json::parse(r->d);
      if (host) host->on_payload(d);
      if (guest) guest->on_payload(d);
      drain();
    }
  }
  // What the partner's payload or the step added, in order: queued for the guest on the host.
  void drain() {
    for (const SimEvent& e : sim.events) {
      log.push_back(e);
      if (host) host->queue(e);
    }
    sim.events.clear();
  }
  // The race's frame on this device.
  void frame() {
    if (host) {
      // The host stands still while its partner is away.
      if (partner_online && !sim.over) {
        sim.pilot_in = bot.pilot_input(sim, FRAME);
        sim.step(FRAME);
        drain();
      }
      host->frame(FRAME);
    } else if (guest->frame(FRAME) && !sim.over) {
      if (auto th = bot.deliverer_throw(sim, FRAME)) guest->predict_throw(th->from, th->to);
    }
  }

  Net net;
  RaceSim sim;
  Bots bot{3};
  std::unique_ptr<OnlineHost> host;
  std::unique_ptr<OnlineGuest> guest;
  std::vector<SimEvent> log;
  bool partner_online = true;
  std::vector<bool> presence;
  eng::Tracker tracker;
};

TEST(OnlineRelay, GuestMirrorsTheHostThroughTheRelayAndSurvivesADrop) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  auto url = std::make_shared<std::string>(relay.url());
  Device a(url, "Ana", true);
  auto guest_url = std::make_shared<std::string>(relay.url());
  Device b(guest_url, "Bia", false);

  a.net.connect_server();
  b.net.connect_server();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.net.my_id() && b.net.my_id(); }));
  a.net.create_room();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] { return a.net.in_room(); }));
  b.net.join_room(a.net.room().code);
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    return a.partner_online && b.partner_online && a.net.room().players.size() == 2;
  }));

  // Ten seconds of race, every frame of both devices between the clients' polls.
  auto race_frames = [&](int n) {
    int left = n;
    return pump({&a.net, &b.net}, [&] {
      a.frame();
      b.frame();
      return --left <= 0;
    });
  };
  ASSERT_TRUE(race_frames(600));
  // The host stands still until the guest holds nothing but its latest snapshot: the mirror then
  // has every event and the host's sled.
  auto caught_up = [&] {
    // The wire counts the race's time in whole steps.
    return b.guest->has_snapshot() &&
           std::abs(b.guest->snaps().front().t - a.sim.snapshot().t) < 0.001 &&
           b.log.size() >= a.log.size();
  };
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    a.host->frame(FRAME);
    b.guest->frame(FRAME);
    return caught_up();
  }));
  for (int i = 0; i < 60; ++i) b.guest->frame(FRAME);
  std::vector<SimEvent> mirrored;
  for (const SimEvent& e : b.log)
    if (e.k != EventKind::NoGift) mirrored.push_back(e);
  EXPECT_EQ(mirrored, a.log);
  EXPECT_EQ(b.sim.delivered, a.sim.delivered);
  EXPECT_EQ(b.sim.score, a.sim.score);
  EXPECT_LT(b.sim.pos.distance_to(a.sim.pos), 0.71);  // whole units apart
  int guest_throws = 0;
  for (const SimEvent& e : a.log) guest_throws += e.k == EventKind::Throw;
  EXPECT_GT(guest_throws, 0);

  // The guest's line goes dead: the host sees its partner leave and stands still.
  *guest_url = "ws://127.0.0.1:1/ws";
  b.net.reconnect_now();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    a.frame();
    b.frame();
    return !a.partner_online;
  }));
  const double stood = a.sim.t;
  ASSERT_TRUE(race_frames(30));
  EXPECT_EQ(a.sim.t, stood);

  // It comes back with its token: the same member, online again, and the race goes on.
  *guest_url = relay.url();
  ASSERT_TRUE(pump({&a.net, &b.net}, [&] {
    a.frame();
    b.frame();
    return a.partner_online && b.net.online();
  }));
  ASSERT_TRUE(race_frames(60));
  EXPECT_GT(a.sim.t, stood);
  EXPECT_EQ(a.net.room().players.size(), 2u);
  // It saw its partner there, then away, then back.
  const auto away = std::find(a.presence.begin(), a.presence.end(), false);
  ASSERT_NE(away, a.presence.end());
  EXPECT_NE(std::find(away, a.presence.end(), true), a.presence.end());
  EXPECT_TRUE(pump({&a.net, &b.net}, [&] {
    a.frame();
    b.frame();
    return b.guest->snaps().back().t > stood;
  }));
}

}  // namespace
}  // namespace tavro
