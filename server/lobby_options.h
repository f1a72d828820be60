#pragma once
// How the lobby is tuned: grace period, capacities and the pace of race reports. Apart from the
// lobby itself so the server's front (options, the server object) builds without it.

#include <chrono>
#include <cstddef>

#include "address_caps.h"

namespace relay {

using Clock = std::chrono::steady_clock;

struct LobbyOptions {
  std::chrono::milliseconds grace{120000};       // how long a dropped member keeps its place
  std::size_t max_rooms = 100000;                // codes are four letters: 456 976 at most
  std::size_t max_players = 200000;              // live and absent players kept at once
  int reports_burst = 3;                         // "score"/"end" reports allowed at once...
  std::chrono::milliseconds report_every{3000};  // ...and one more per this interval
  AddressCaps per_address;                       // also applied to connections by the listener
  bool log = true;                               // a line on stderr per connection, room, join...
  // --by-room: the front sends each room's members to one instance by the room's code, so the
  // clients are told to come back with it ("by_room" in "joined").
  bool by_room = false;
};

}  // namespace relay
