#include "metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <array>
#include <sstream>

namespace relay {

namespace prom = prometheus;

namespace {

constexpr std::array REFUSAL_NAMES = {
    "connections", "address_connections",
    "players",     "address_players",
    "rooms",       "address_rooms",
    "reports",     "flood",
    "slow_reader", "frame_deadline",
    "oversized",   "result_mismatch",
    "bad_record",  "bad_seed",
};
static_assert(REFUSAL_NAMES.size() == static_cast<std::size_t>(Refusal::BadSeed) + 1);

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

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
          .Add({}, prom::Histogram::BucketBoundaries{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01, 0.025, 0.05, 0.1, 0.25});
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
  std::array<prom::Counter*, REFUSAL_NAMES.size()> refused{};

  Impl() {
    // Every reason is present from the start, so a rate over it works before the first refusal.
    for (std::size_t i = 0; i < REFUSAL_NAMES.size(); ++i)
      refused[i] = &refusals.Add({{"reason", REFUSAL_NAMES[i]}});
  }
};

Metrics::Metrics() : _i(std::make_unique<Impl>()) {}
Metrics::~Metrics() = default;

void Metrics::message_in(std::size_t n) {
  _i->messages_in.Increment();
  _i->bytes_in.Increment(static_cast<double>(n));
}

void Metrics::message_out(std::size_t n) {
  _i->messages_out.Increment();
  _i->bytes_out.Increment(static_cast<double>(n));
}

void Metrics::relayed(std::chrono::steady_clock::duration waited) {
  _i->relay_wait.Observe(seconds(waited));
}

void Metrics::rank_commit(std::chrono::steady_clock::duration took) {
  _i->commits.Increment();
  _i->commit_time.Observe(seconds(took));
}

void Metrics::refused(Refusal why) {
  _i->refused[static_cast<std::size_t>(why)]->Increment();
}

std::string Metrics::text(const Gauges& now) const {
  _i->connections.Set(static_cast<double>(now.connections));
  _i->websockets.Set(static_cast<double>(now.websockets));
  _i->rooms.Set(static_cast<double>(now.rooms));
  _i->players.Set(static_cast<double>(now.players));
  std::ostringstream out;
  prom::TextSerializer().Serialize(out, _i->registry.Collect());
  return out.str();
}

}  // namespace relay
