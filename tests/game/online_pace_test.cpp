// The host's stream over time: how many snapshots leave a second when its frames come late, how
// the rate answers a link that queues, and when the race's end stops going again. The link here
// is a model: payloads go through a queue drained at a given number of bytes a second.

#include <gtest/gtest.h>

#include <deque>

#include "game/online_host.h"
#include "rules/race_sim.h"
#include "rules/route.h"

namespace tavro {
namespace {

using nlohmann::json;

constexpr double FRAME = 1.0 / 60.0;

// Fifty frames at 60 a second, then one of 0.15 s.
std::vector<double> stalls() {
  std::vector<double> f(50, 1.0 / 60.0);
  f.push_back(0.15);
  return f;
}

TEST(OnlinePace, TwentySnapshotsASecondHoweverLateTheFramesCome) {
  // Frame times of a loaded machine: slower than 60 a second, uneven, now and then a stall.
  struct Case {
    const char* what;
    std::vector<double> frames;  // repeated for ten seconds
  };
  const std::vector<Case> cases = {
      {"45 a second", {1.0 / 45.0}},
      {"50 a second", {0.02}},
      {"uneven", {0.012, 0.03, 0.016, 0.025}},
      {"a stall in every second", stalls()},
  };
  for (const Case& c : cases) {
    RaceSim sim(Route::create(0, 3));
    int sent = 0;
    OnlineHost host(sim, [&](const json&) { sent += 1; });
    double t = 0.0;
    for (std::size_t i = 0; t < 10.0; ++i) {
      const double dt = c.frames[i % c.frames.size()];
      t += dt;
      host.frame(dt);
    }
    // A stall longer than a period cannot send what it missed; the rest is on time.
    EXPECT_GE(sent, c.what == cases.back().what ? 170 : 198) << c.what;
    EXPECT_LE(sent, 202) << c.what;
  }
}

// The host and a model link: payloads queue and leave at `rate` bytes a second after `delay`;
// the guest acknowledges the newest it has every half second, saying how long its frame held it.
struct ModelLink {
  explicit ModelLink(double rate_, double delay_ = 0.05) : rate(rate_), delay(delay_) {}

  void run(double secs, double guest_hold = 0.0, double host_stall_every = 0.0) {
    const int frames = static_cast<int>(secs * 60.0);
    for (int i = 0; i < frames; ++i) {
      double dt = FRAME;
      // The host's own frame now and then late, as a loaded machine makes it.
      if (host_stall_every > 0.0 && std::fmod(clock, host_stall_every) < FRAME) dt = 0.25;
      clock += dt;
      sim.t += dt;
      host.frame(dt);
      // The queue drains.
      while (!queue.empty() && queue.front().leaves + delay <= clock) {
        newest = queue.front().t;
        queue.pop_front();
      }
      while (!acks.empty() && acks.front().first <= clock) {
        host.on_payload(acks.front().second);
        acks.pop_front();
      }
      if (newest >= 0 && clock - last_ack >= 0.5) {
        last_ack = clock;
        acks.emplace_back(
            clock + delay + guest_hold,
            json{{"k", "ack"}, {"t", newest}, {"w", std::llround(guest_hold * 1000.0)}});
      }
    }
  }

  struct Queued {
    double leaves;
    long long t;
  };
  RaceSim sim{Route::create(0, 3)};
  double rate, delay;
  double clock = 0.0, busy_until = 0.0, last_ack = -1.0;
  long long newest = -1;
  std::deque<Queued> queue;
  std::deque<std::pair<double, json>> acks;
  OnlineHost host{sim, [this](const json& d) {
                    const double bytes = static_cast<double>(d.dump().size() + 16);
                    busy_until = std::max(busy_until, clock) + bytes / rate;
                    queue.push_back({busy_until, d["s"][0].get<long long>()});
                  }};
};

TEST(OnlinePace, StalledFramesOnAFastLinkAreNoQueue) {
  // The guest's frames hold each snapshot a third of a second; the host's stall every 2 s.
  ModelLink link(1e6);
  link.run(30.0, 0.35, 2.0);
  EXPECT_EQ(link.host.slow_level(), 0);
  EXPECT_EQ(link.host.rate_changes(), 0);
}

TEST(OnlinePace, ALinkSlowerThanTheStreamSettlesOnARate) {
  // 800 bytes a second: less than the full stream sends, more than its slowest rate.
  ModelLink link(800.0);
  link.run(120.0);
  EXPECT_GT(link.host.slow_level(), 0);
  EXPECT_GT(link.host.capacity(), 0.0);
  EXPECT_LT(link.host.capacity(), 1000.0);
  // Down to a rate the link carries, then it stays: it tries the rate above once after a while
  // and, the link being what it was, waits twice as long before the next try.
  const int settled = link.host.rate_changes();
  EXPECT_LE(settled, 3);
  link.run(20.0);
  EXPECT_EQ(link.host.rate_changes(), settled);
}

TEST(OnlinePace, TheEndGoesAgainUntilTheGuestSaysItHasIt) {
  RaceSim sim(Route::create(0, 3));
  int ends = 0;
  OnlineHost host(sim, [&](const json& d) {
    if (d.contains("e"))
      for (const auto& e : d["e"])
        if (e.value("k", "") == "end") ends += 1;
  });
  sim.over = true;
  host.queue({EventKind::End});
  for (int i = 0; i < 60 * 4; ++i) host.frame(FRAME);
  EXPECT_GE(ends, 2);  // once, and again after a second and two more
  const int before = ends;
  host.on_payload({{"k", "ack"}, {"t", 0}, {"end", 1}});
  EXPECT_TRUE(host.end_heard());
  for (int i = 0; i < 60 * 40; ++i) host.frame(FRAME);
  EXPECT_EQ(ends, before);
}

}  // namespace
}  // namespace tavro
