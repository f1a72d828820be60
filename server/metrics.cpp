/*
 * Counts the relay's traffic and events and renders them as Prometheus text. The per-frame calls
 * add to the calling thread's shard with relaxed atomics, while commits, crossings and refusals go
 * straight to the Prometheus objects. `text` sets the gauges, folds the shards into the registry
 * and then serializes it, in that order, so the registry's message, byte and wait figures are only
 * as fresh as the last scrape.
 */
#include "metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <vector>

namespace relay {

namespace prom = prometheus;

namespace {

// Indexed by the value of `Refusal`, so the order must be the enum's. The assertion below compares
// only the count; two names in each other's place would still compile.
constexpr std::array REFUSAL_NAMES = {
    "connections", "address_connections",
    "players",     "address_players",
    "rooms",       "address_rooms",
    "reports",     "flood",
    "slow_reader", "frame_deadline",
    "oversized",   "result_mismatch",
    "bad_record",  "bad_seed",
};
// `BadSeed` is 13, so 14 names are needed. A reason appended after it must also take its place in
// this check, which measures against the last enumerator.
static_assert(REFUSAL_NAMES.size() == static_cast<std::size_t>(Refusal::BadSeed) + 1);

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Upper bounds in seconds, in ascending order because `relayed` searches them by bisection. The
// shards and the Prometheus histogram are both built from this list, so a bucket has the same
// index in each.
constexpr std::array<double, 11> WAIT_BOUNDS = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                0.01,   0.025,   0.05,   0.1,   0.25};

// What every message adds to is counted per thread: one shared counter (and the Prometheus
// histogram's own mutex) touched by every I/O thread for every frame costs more than the relay
// itself once there are a few cores. Each thread writes its own cache line; a scrape adds
// them up.
struct alignas(64) Shard {
  std::atomic<std::uint64_t> in{0}, out{0}, bytes_in{0}, bytes_out{0};
  // One slot per bound and a twelfth for longer waits. A slot counts its own bucket alone, not the
  // ones below it, which is the form `ObserveMultiple` takes.
  std::array<std::atomic<std::uint64_t>, WAIT_BOUNDS.size() + 1> waits{};
  std::atomic<std::uint64_t> wait_ns{0};
};
// More threads than this share shards. The sums stay right because the fields are atomic; only the
// contention comes back.
constexpr std::size_t SHARDS = 64;

// A thread draws a number on its first call and keeps it for life: the 65th thread gets 64 % 64 =
// 0 and shares the first thread's shard.
std::size_t my_shard() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed) % SHARDS;
  return mine;
}

// Relaxed order is enough, since these are plain sums and no other data is published through them.
void add(std::atomic<std::uint64_t>& a, std::uint64_t n) {
  a.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace

// The registry must stay the first member: the references below are bound to objects it owns, and
// members are initialized in the order they are declared.
struct Metrics::Impl {
  prom::Registry registry;
  // Gauges are set from the server's counts at each scrape, so they can never drift.
  prom::Family<prom::Gauge>& open =
      prom::BuildGauge().Name("tavro_relay_open").Help("What is open now").Register(registry);
  prom::Gauge& connections = open.Add({{"what", "connections"}});
  prom::Gauge& websockets = open.Add({{"what", "websockets"}});
  prom::Gauge& rooms = open.Add({{"what", "rooms"}});
  prom::Gauge& players = open.Add({{"what", "players"}});

  prom::Family<prom::Counter>& messages = prom::BuildCounter()
                                              .Name("tavro_relay_messages_total")
                                              .Help("WebSocket messages, each way")
                                              .Register(registry);
  prom::Counter& messages_in = messages.Add({{"direction", "in"}});
  prom::Counter& messages_out = messages.Add({{"direction", "out"}});
  prom::Family<prom::Counter>& bytes = prom::BuildCounter()
                                           .Name("tavro_relay_message_bytes_total")
                                           .Help("Payload bytes of those messages, each way")
                                           .Register(registry);
  prom::Counter& bytes_in = bytes.Add({{"direction", "in"}});
  prom::Counter& bytes_out = bytes.Add({{"direction", "out"}});

  prom::Histogram& relay_wait =
      prom::BuildHistogram()
          .Name("tavro_relay_relayed_frame_seconds")
          .Help("From a race frame's arrival to its write to the partner")
          .Register(registry)
          .Add({}, prom::Histogram::BucketBoundaries(WAIT_BOUNDS.begin(), WAIT_BOUNDS.end()));
  // Beside the relayed frames' count, the share of the race traffic that crossed instances.
  prom::Counter& crossed =
      prom::BuildCounter()
          .Name("tavro_relay_race_frames_crossed_total")
          .Help("Race frames sent on to the partner's instance through the shared store")
          .Register(registry)
          .Add({});
  prom::Counter& commits = prom::BuildCounter()
                               .Name("tavro_relay_rank_commits_total")
                               .Help("Race results committed to the ranking")
                               .Register(registry)
                               .Add({});
  prom::Histogram& commit_time =
      prom::BuildHistogram()
          .Name("tavro_relay_rank_commit_seconds")
          .Help("Time of one ranking commit, fsync included")
          .Register(registry)
          .Add({}, prom::Histogram::BucketBoundaries{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                     0.05, 0.1, 0.25, 1});
  prom::Family<prom::Counter>& refusals = prom::BuildCounter()
                                              .Name("tavro_relay_refusals_total")
                                              .Help("Connections and requests refused, by reason")
                                              .Register(registry);
  // The counters by `Refusal` value, so a refusal needs no label lookup. The registry owns them.
  std::array<prom::Counter*, REFUSAL_NAMES.size()> refused{};

  std::array<Shard, SHARDS> shards;
  // What the Prometheus objects hold of the shards so far; a scrape adds what came since.
  std::mutex fold_m;
  // Totals rather than one thread's counts, starting at zero like the Prometheus counters. Touched
  // only under `fold_m`.
  Shard folded;

  // Hands over only the growth: with 100 in `folded.in` and shards adding up to 130, the counter
  // rises by 30 and 130 is remembered. Without the lock, two scrapes at once could both add the
  // same 30.
  void fold() {
    std::lock_guard lock(fold_m);
    Shard total;
    // Writers are not stopped meanwhile, so a message may show in the count before its bytes do.
    // Nothing is lost: `folded` keeps exactly what was read, and the rest comes with the next
    // fold.
    for (const Shard& s : shards) {
      add(total.in, s.in.load(std::memory_order_relaxed));
      add(total.out, s.out.load(std::memory_order_relaxed));
      add(total.bytes_in, s.bytes_in.load(std::memory_order_relaxed));
      add(total.bytes_out, s.bytes_out.load(std::memory_order_relaxed));
      for (std::size_t b = 0; b < s.waits.size(); ++b)
        add(total.waits[b], s.waits[b].load(std::memory_order_relaxed));
      add(total.wait_ns, s.wait_ns.load(std::memory_order_relaxed));
    }
    // Counters only grow, so the difference from the last fold is what came since.
    const auto since = [](std::atomic<std::uint64_t>& seen, const std::atomic<std::uint64_t>& now) {
      const std::uint64_t n = now.load(std::memory_order_relaxed);
      const std::uint64_t d = n - seen.load(std::memory_order_relaxed);
      seen.store(n, std::memory_order_relaxed);
      return static_cast<double>(d);
    };
    messages_in.Increment(since(folded.in, total.in));
    messages_out.Increment(since(folded.out, total.out));
    bytes_in.Increment(since(folded.bytes_in, total.bytes_in));
    bytes_out.Increment(since(folded.bytes_out, total.bytes_out));
    std::vector<double> waits(total.waits.size());
    for (std::size_t b = 0; b < waits.size(); ++b)
      waits[b] = since(folded.waits[b], total.waits[b]);
    // The second argument is the sum of the observed values, in seconds like the bounds. The
    // vector must have one entry more than there are bounds, or prometheus-cpp throws.
    relay_wait.ObserveMultiple(waits, since(folded.wait_ns, total.wait_ns) / 1e9);
  }

  Impl() {
    // Every reason is present from the start, so a rate over it works before the first refusal.
    for (std::size_t i = 0; i < REFUSAL_NAMES.size(); ++i)
      refused[i] = &refusals.Add({{"reason", REFUSAL_NAMES[i]}});
  }
};

Metrics::Metrics() : _i(std::make_unique<Impl>()) {}
// Defined here because destroying the `unique_ptr` needs the complete `Impl`, which the header
// only declares.
Metrics::~Metrics() = default;

void Metrics::message_in(std::size_t n) {
  Shard& s = _i->shards[my_shard()];
  add(s.in, 1);
  add(s.bytes_in, n);
}

void Metrics::message_out(std::size_t n) {
  Shard& s = _i->shards[my_shard()];
  add(s.out, 1);
  add(s.bytes_out, n);
}

// A wait of 0.0003 s lands at index 2, the bound 0.0005. One of 0.3 s is past every bound, so the
// search yields 11, the extra slot.
void Metrics::relayed(std::chrono::steady_clock::duration waited) {
  Shard& s = _i->shards[my_shard()];
  const double secs = seconds(waited);
  // Prometheus buckets are "less than or equal": the first bound at or above the value.
  const auto b =
      std::lower_bound(WAIT_BOUNDS.begin(), WAIT_BOUNDS.end(), secs) - WAIT_BOUNDS.begin();
  add(s.waits[static_cast<std::size_t>(b)], 1);
  // A negative duration counts as zero; cast to unsigned, it would add a number near 2^64 to the
  // sum.
  add(s.wait_ns, static_cast<std::uint64_t>(
                     std::max<std::int64_t>(0, std::chrono::nanoseconds(waited).count())));
}

void Metrics::rank_commit(std::chrono::steady_clock::duration took) {
  _i->commits.Increment();
  _i->commit_time.Observe(seconds(took));
}

void Metrics::crossed() {
  _i->crossed.Increment();
}

void Metrics::refused(Refusal why) {
  _i->refused[static_cast<std::size_t>(why)]->Increment();
}

// Const although it changes the metrics, because a const `unique_ptr` still gives a mutable
// `Impl`. `Collect` takes the values as they stand, so the gauges and the fold have to come before
// it.
std::string Metrics::text(const Gauges& now) const {
  _i->connections.Set(static_cast<double>(now.connections));
  _i->websockets.Set(static_cast<double>(now.websockets));
  _i->rooms.Set(static_cast<double>(now.rooms));
  _i->players.Set(static_cast<double>(now.players));
  _i->fold();
  std::ostringstream out;
  prom::TextSerializer().Serialize(out, _i->registry.Collect());
  return out.str();
}

}  // namespace relay
