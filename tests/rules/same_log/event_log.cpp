// Prints a digest of every bot race's routes and events for a range of seeds on each route. The
// same sources built by different compilers at different optimisation levels must print the same
// lines; a test builds it several ways and compares.

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include "rules/bot_race.h"

namespace {

// FNV-1a over the exact bits of what is fed in.
class Digest {
 public:
  template <class T>
  void add(const T& v) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (unsigned char c : b) _h = (_h ^ c) * 0x100000001b3ull;
  }
  void add(tavro::Vec2 v) {
    add(v.x);
    add(v.y);
  }
  uint64_t value() const { return _h; }

 private:
  uint64_t _h = 0xcbf29ce484222325ull;
};

void add_route(Digest& d, const tavro::Route& r) {
  for (const auto& h : r.houses) {
    d.add(h.base);
    d.add(h.chim);
    d.add(h.period);
    d.add(h.phase);
  }
  for (const auto& o : r.obstacles) d.add(o.pos);
  for (const auto& h : r.holes) d.add(h.pos);
  for (const auto& g : r.goblins) d.add(g.pos);
  for (const auto& x : r.decor) d.add(x.pos);
  for (double x = 0.0; x < r.length; x += 97.0) {
    d.add(r.center(x));
    d.add(r.half_w(x));
  }
}

void add_event(Digest& d, const tavro::SimEvent& e) {
  d.add(e.k);
  for (int v : {e.id, e.h, e.g, e.o, e.pts, e.combo, e.lost, e.add, e.bonus}) d.add(v);
  d.add(e.pos);
  d.add(e.from);
  d.add(e.to);
  d.add(e.T);
  d.add(e.air);
  d.add(e.star);
  d.add(e.kind);
  d.add(e.result.score);
  d.add(e.result.time);
  for (size_t i = 0; i < tavro::SimStats::KEYS.size(); ++i) d.add(e.result.stats.at(i));
}

// The digest of one seed's race: its route, every event in order and where the sled ends.
uint64_t race_digest(int route, long seed, long& events, long& score) {
  Digest d;
  tavro::BotRace race(route, seed);
  add_route(d, race.sim().route());
  race.on_event = [&](const tavro::SimEvent& e) {
    add_event(d, e);
    ++events;
  };
  score += race.run().score;
  d.add(race.sim().pos);
  d.add(race.sim().rot);
  return d.value();
}

}  // namespace

// Seeds are shared out over threads (an unoptimised build is slow); the digests are folded in
// seed order, so the output does not depend on the thread count.
int main(int argc, char** argv) {
  const long seeds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (int route = 0; route < tavro::Route::route_count(); ++route) {
    std::vector<uint64_t> digests(static_cast<size_t>(seeds));
    std::vector<long> events(threads, 0);
    std::vector<long> scores(threads, 0);
    std::atomic<long> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < threads; ++w) {
      pool.emplace_back([&, w] {
        for (long i; (i = next++) < seeds;) {
          digests[static_cast<size_t>(i)] = race_digest(route, i + 1, events[w], scores[w]);
        }
      });
    }
    for (auto& t : pool) t.join();
    Digest all;
    for (uint64_t v : digests) all.add(v);
    long ev = 0;
    long score = 0;
    for (unsigned w = 0; w < threads; ++w) {
      ev += events[w];
      score += scores[w];
    }
    std::printf("route %d: %ld races, %ld events, total score %ld, digest %016" PRIx64 "\n", route,
                seeds, ev, score, all.value());
  }
  return 0;
}
