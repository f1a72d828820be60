// The relay on many I/O threads: clients on many threads racing creates, joins, leaves and drops
// against one lobby, and pairs relaying at once, must leave the lobby consistent and every
// frame in order.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "support/relay_harness.h"

namespace relay {
namespace {

using nlohmann::json;
using testing::RelayHarness;
using testing::WsClient;

// What every "room" message must satisfy, whoever raced whom to get it.
void check_room(const json& m) {
  const json& players = m["room"]["players"];
  ASSERT_TRUE(players.is_array()) << m;
  ASSERT_LE(players.size(), 2u) << m;
  if (players.size() == 2) {
    EXPECT_NE(players[0]["role"], players[1]["role"]) << m;
    EXPECT_NE(players[0]["id"], players[1]["id"]) << m;
  }
}

// Eight I/O threads and no rate limit: the pairs here send as fast as they can.
ServerOptions unthrottled() {
  ServerOptions opt;
  opt.threads = 8;
  opt.limits.rate = 1e9;
  opt.limits.burst = 1e9;
  opt.lobby.per_address.exempt_loopback = true;
  return opt;
}

template <class F>
void on_threads(int n, F f) {
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) threads.emplace_back(f, i);
  for (auto& t : threads) t.join();
}

TEST(RelayConcurrency, RacingCreatesJoinsLeavesAndDropsLeaveTheLobbyConsistent) {
  ServerOptions opt;
  opt.threads = 8;
  opt.lobby.grace = std::chrono::milliseconds(200);
  opt.lobby.per_address.exempt_loopback = true;
  RelayHarness relay(opt);
  ASSERT_TRUE(relay.ok);

  std::mutex codes_mutex;
  std::vector<std::string> codes;
  std::atomic<int> joined{0}, full{0};
  auto worker = [&](unsigned seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 15; ++round) {
      auto c = std::make_unique<WsClient>();
      if (!c->connect(relay.port())) continue;
      c->hello("P" + std::to_string(seed));
      for (int step = 0; step < 6; ++step) {
        const int what = static_cast<int>(rng() % 4);
        if (what == 0) {
          c->send(json{{"t", "create"}});
        } else if (what == 1) {
          std::string code;
          {
            std::lock_guard lock(codes_mutex);
            if (!codes.empty()) code = codes[rng() % codes.size()];
          }
          if (!code.empty()) c->send(json{{"t", "join"}, {"code", code}});
        } else if (what == 2) {
          c->send(json{{"t", "leave"}});
        } else {
          break;  // dropped without a word
        }
        for (const json& m : c->fence()) {
          if (m["t"] == "room") {
            check_room(m);
            std::lock_guard lock(codes_mutex);
            codes.push_back(m["room"]["code"]);
            if (m["room"]["players"].size() == 2) ++joined;
          } else if (m["t"] == "err" && m["code"] == "room_full") {
            ++full;
          }
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 16; ++i) threads.emplace_back(worker, i + 1);
  for (auto& t : threads) t.join();
  EXPECT_GT(joined.load(), 0);

  // Every client is gone: once their grace has passed, nothing is left.
  json health;
  for (int i = 0; i < 200; ++i) {
    health = json::parse(testing::http_get(relay.port(), "/health").second, nullptr, false);
    if (health["rooms"] == 0 && health["connections"] == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(health["rooms"], 0) << health;
  EXPECT_EQ(health["connections"], 0) << health;
}

TEST(RelayConcurrency, PairsRelayingAtOnceGetEveryFrameInOrder) {
  RelayHarness relay(unthrottled());
  ASSERT_TRUE(relay.ok);
  constexpr int PAIRS = 8, FRAMES = 300;
  auto pair = [&](int n) {
    WsClient a, b;
    ASSERT_TRUE(a.connect(relay.port()) && b.connect(relay.port()));
    a.hello("A" + std::to_string(n));
    b.hello("B" + std::to_string(n));
    a.pair_with(b);
    b.fence();
    // Both ways, while the other pairs do the same on other threads.
    for (int i = 0; i < FRAMES; ++i) {
      a.send(R"({"t":"r","d":{"a":)" + std::to_string(i) + "}}");
      b.send(R"({"t":"r","d":{"b":)" + std::to_string(i) + "}}");
    }
    for (int i = 0; i < FRAMES; ++i) {
      EXPECT_EQ(b.recv_raw().value_or(""), R"({"t":"r","d":{"a":)" + std::to_string(i) + "}}");
      EXPECT_EQ(a.recv_raw().value_or(""), R"({"t":"r","d":{"b":)" + std::to_string(i) + "}}");
    }
  };
  on_threads(PAIRS, pair);
}

// Race frames skip the lobby between paired members, so a leave or a takeover racing a stream
// of frames is where a frame could slip past the news. The deliverer leaves and joins again, or
// comes back on a new connection, while the pilot streams: after "left" nothing of the race
// arrives, and what arrives is in order, on whichever connection now holds the player.
TEST(RelayConcurrency, NoRaceFrameArrivesAfterTheNewsOfALeaveOrATakeover) {
  RelayHarness relay(unthrottled());
  ASSERT_TRUE(relay.ok);
  constexpr int PAIRS = 6, ROUNDS = 16;
  auto pair = [&](int n) {
    WsClient a;
    auto b = std::make_unique<WsClient>();
    ASSERT_TRUE(a.connect(relay.port()) && b->connect(relay.port()));
    a.hello("A" + std::to_string(n));
    const std::string token = b->hello("B" + std::to_string(n))["token"];
    a.send(json{{"t", "create"}});
    const std::string code = a.recv_type("room")["room"]["code"];
    b->send(json{{"t", "join"}, {"code", code}});
    b->fence();
    std::atomic<bool> stop{false};
    std::thread stream([&] {
      for (int i = 0; !stop; ++i) {
        a.send(R"({"t":"r","d":{"n":)" + std::to_string(i) + "}}");
        if (i % 32 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    int last = -1;
    auto in_order = [&](const json& m) {
      const int i = m["d"]["n"];
      EXPECT_GT(i, last) << "pair " << n;
      last = i;
    };
    for (int round = 0; round < ROUNDS; ++round) {
      for (int got = 0; got < 10;) {
        auto m = b->recv();
        ASSERT_TRUE(m) << "pair " << n << " round " << round;
        if ((*m)["t"] == "r") in_order(*m), ++got;
      }
      if (round % 2 == 0) {
        b->send(json{{"t", "leave"}});
        bool left = false;
        for (const json& m : b->fence()) {
          if (m["t"] == "left") left = true;
          if (m["t"] != "r") continue;
          EXPECT_FALSE(left) << "a race frame after leaving, pair " << n;
          in_order(m);
        }
        EXPECT_TRUE(left);
        b->send(json{{"t", "join"}, {"code", code}});
      } else {
        // The same player on a new connection; the old one is closed by the relay.
        auto back = std::make_unique<WsClient>();
        ASSERT_TRUE(back->connect(relay.port()));
        EXPECT_EQ(back->hello("B" + std::to_string(n), token)["token"], token);
        b = std::move(back);
      }
    }
    stop = true;
    stream.join();
  };
  on_threads(PAIRS, pair);
}

}  // namespace
}  // namespace relay
