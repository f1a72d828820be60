#pragma once
// The plain records the parts of the lobby share: a connection, a player served here, a partner
// served by another instance, a room and its members, the counts per capped address, and what
// every part needs of the lobby itself (its options, its clock, its log and its counters). They
// hold data only; the part whose job a record is (`Players`, `Rooms`...) keeps it and changes it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lobby_options.h"
#include "log.h"
#include "metrics.h"
#include "protocol/messages.h"
#include "switchboard.h"

namespace relay {

class Peer;
using ConnId = Switchboard::ConnId;
using PlayerId = tavro::protocol::PlayerId;

// A budget that refills with time: `burst` at most, one more every `every`.
struct Allowance {
  double credit = 0;
  Clock::time_point at{};
  bool take(Clock::time_point now, std::chrono::milliseconds every, int burst) {
    const double per = std::chrono::duration<double>(every).count();
    if (per > 0) {
      credit += std::chrono::duration<double>(now - at).count() / per;
    } else {
      credit = burst;
    }
    at = now;
    credit = std::min(credit, static_cast<double>(burst));
    if (credit < 1) return false;
    credit -= 1;
    return true;
  }
};

struct Conn {
  Peer* peer = nullptr;
  PlayerId player = 0;  // the player this connection said hello as; 0 before
  std::string address;  // empty when the origin is unknown or not capped
};

// A player served here: it said hello on a connection of this instance (or was taken back from
// the room store), and its record in the store is this instance's to write.
struct Player {
  PlayerId id = 0;
  std::string name;
  std::string token;       // empty for a player taken back from the store until it returns
  std::string token_hash;  // what the store keeps, and the key it is found by on its return
  ConnId conn = 0;         // 0 while offline
  std::string room;
  Clock::time_point offline_since{};
  std::string address;  // where it was created, counted against that address's cap
  // Results and watched records are paced per player, so reconnecting does not buy a fresh
  // allowance.
  Allowance reports;
  Allowance watches;
  // Its partner left while it was away: told on its return, so a race waiting for that
  // partner ends instead of waiting for ever.
  bool missed_partner_left = false;
  // Seeds handed out for local races and not yet reported, oldest first, with when they go.
  std::vector<std::pair<int, Clock::time_point>> seeds;
};

// With a shared store: the partner of a player served here, served by another instance and kept
// here as the store last said, so the room shows it and its race traffic finds it.
struct RemoteMember {
  PlayerId id = 0;
  std::string name;
  std::string room;
  std::string home;    // the instance that serves it
  std::string remote;  // the same while the player is connected there, else empty
  Clock::time_point offline_since{};
};

struct Member {
  PlayerId id = 0;
  tavro::protocol::Role role = tavro::protocol::Role::Pilot;
};

struct Room {
  std::string code;
  PlayerId owner = 0;
  int route = 0;
  std::vector<Member> members;
  bool racing = false;  // a race was started and its result not yet reported
  // What that race was started with: a swap or a route change during it changes neither who
  // reports it nor where it is ranked.
  int race_route = 0;
  PlayerId race_pilot = 0;
  PlayerId race_deliverer = 0;
  int race_seed = 0;    // the seed handed out with "start": the only one its report may carry
  std::string address;  // its creator's, counted against that address's cap
  // The store's version of the room this copy is (its changes are written from it), and whether
  // the copy holds a change the store has not taken yet (made while it was out of reach).
  std::uint64_t version = 0;
  bool unsaved = false;

  // A room of two at most, its members different players in different roles.
  bool well_formed() const {
    if (members.size() > 2) return false;
    return members.size() < 2 ||
           (members[0].id != members[1].id && members[0].role != members[1].role);
  }
};

// Players or rooms per capped address; an empty address is never counted.
class AddressCounts {
 public:
  void up(const std::string& address) {
    if (!address.empty()) ++_n[address];
  }
  void down(const std::string& address) {
    if (address.empty()) return;
    auto it = _n.find(address);
    if (it != _n.end() && --it->second == 0) _n.erase(it);
  }
  // Whether `address` holds `cap` already; an address holding none is always let in.
  bool reached(const std::string& address, std::size_t cap) const {
    if (address.empty()) return false;
    auto it = _n.find(address);
    return it != _n.end() && it->second >= cap;
  }

 private:
  std::unordered_map<std::string, std::size_t> _n;
};

// What every part of the lobby needs of the lobby: its options, its clock, its log and its
// counters (none until the server sets them).
struct LobbyContext {
  LobbyOptions opt;
  std::function<Clock::time_point()> now;
  Metrics* metrics = nullptr;

  void log(const std::string& line) const {
    if (opt.log) log_line(line);
  }
  void refused(Refusal why) const {
    if (metrics) metrics->refused(why);
  }
};

}  // namespace relay
