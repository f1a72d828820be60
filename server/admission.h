#pragma once
// Which TCP connections the server takes in. Every accepted socket is counted from its accept,
// before any TLS or HTTP, against a total cap kept below the process's descriptor limit and a cap
// per address, so idle sockets can neither exhaust descriptors nor crowd out one machine's
// neighbours. A connection holds a `Ticket` for its whole life; dropping it frees the place.
// Upgraded connections also leave a way to tell them the server is going away.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "address_caps.h"

namespace relay {

class Admission {
 public:
  Admission(std::size_t max_total, AddressCaps caps) : _max(max_total), _caps(caps) {}
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& o) noexcept { *this = std::move(o); }
    Ticket& operator=(Ticket&& o) noexcept;
    ~Ticket() { release(); }
    void release();
    explicit operator bool() const { return _owner != nullptr; }
    // Called (from any thread) when the server stops; replaces an earlier one.
    void on_going_away(std::function<void()> fn);

   private:
    friend class Admission;
    Admission* _owner = nullptr;
    std::uint64_t _id = 0;
    std::string _address;
  };

  enum class Verdict { Admitted, Full, AddressFull };
  Verdict admit(const std::string& address, Ticket& out);
  std::size_t count() const;
  std::size_t max_total() const { return _max; }
  // Calls every connection's going-away callback once.
  void go_away_all();

 private:
  void _release(Ticket& t);

  const std::size_t _max;
  const AddressCaps _caps;
  mutable std::mutex _mutex;
  std::size_t _total = 0;
  std::uint64_t _next = 1;
  std::unordered_map<std::string, std::size_t> _per_address;
  std::unordered_map<std::uint64_t, std::function<void()>> _going_away;
};

// The descriptor figures at start-up: the soft limit is raised to the hard one where the system
// allows, and the connection cap is what fits under it beside the descriptors already open (the
// loops, the databases, the standard streams) with a margin for the listener, the signal thread,
// reconnections to Redis or PostgreSQL, files served and a burst of refused accepts.
struct DescriptorBudget {
  static constexpr std::size_t MARGIN = 32;
  static constexpr std::size_t FEWEST = 8;  // connections, or the relay does not start
  unsigned long long soft_before = 0, soft = 0, hard = 0;
  std::size_t in_use = 0;
  std::size_t connection_cap = 0;
};
DescriptorBudget raise_descriptor_limit();
// Descriptors open in this process now, or a guess where /proc cannot tell.
std::size_t open_descriptors();
// Sets `connection_cap` from the descriptors open now; false when fewer than a handful of
// connections would fit.
bool fit_connections(DescriptorBudget& budget, std::size_t wanted_connections);

}  // namespace relay
