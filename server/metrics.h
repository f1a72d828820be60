#pragma once
// What the relay counts for its operator, served as Prometheus text on /metrics: connections,
// rooms, messages and bytes each way, how long a relayed frame waits before it is written to the
// partner, ranking commits and their time, and every refusal by its reason. Every call is safe
// from any thread; the Prometheus types stay inside metrics.cpp.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace relay {

enum class Refusal {
  Connections,         // the total connection cap
  AddressConnections,  // one address's connection cap
  Players,             // the total player cap
  AddressPlayers,
  Rooms,
  AddressRooms,
  Reports,         // results faster than the per-player pace
  Flood,           // frames far beyond the rate limit
  SlowReader,      // a client whose queue grew past its cap
  FrameDeadline,   // a frame that did not arrive whole in time
  Oversized,       // frames too large, or binary
  ResultMismatch,  // a report whose claimed score or stars are not its replay's
  BadRecord,       // a report whose record does not decode, or is another race's
  BadSeed,         // a report on a seed the relay did not hand out, or not the room's race's
};

struct Gauges {
  std::size_t connections = 0;  // TCP connections admitted
  std::size_t websockets = 0;
  std::size_t rooms = 0;
  std::size_t players = 0;
};

class Metrics {
 public:
  Metrics();
  ~Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  void message_in(std::size_t bytes);
  void message_out(std::size_t bytes);
  void relayed(std::chrono::steady_clock::duration waited);
  // A race frame sent on to the instance serving the partner, through the store's messages.
  void crossed();
  void rank_commit(std::chrono::steady_clock::duration took);
  void refused(Refusal why);
  // The exposition text, with the gauges as they are at the moment of the scrape.
  std::string text(const Gauges& now) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _i;
};

}  // namespace relay
