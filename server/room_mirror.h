#pragma once
// A shared store's rooms as this instance holds them. A room made or joined on another instance
// is read from the store when a member served here needs it (`load`), and read again whenever
// another instance says it changed (`apply`); its partners served elsewhere are kept as the store
// says (their name, their instance, whether they are connected there), and the members served
// here hear what changed as if it had happened here: the room, a partner that left, a race that
// started. The sweep marks offline the partners whose instance stopped saying it is alive.

#include <string>

#include "instance_link.h"
#include "lobby_state.h"
#include "players.h"
#include "race_traffic.h"
#include "rooms.h"
#include "stored_records.h"

namespace relay {

class RoomMirror {
 public:
  RoomMirror(const LobbyContext& ctx, Players& players, Rooms& rooms, StoredRecords& records,
             InstanceLink& link, RaceTraffic& traffic)
      : _ctx(ctx),
        _players(players),
        _rooms(rooms),
        _records(records),
        _link(link),
        _traffic(traffic) {}

  // The room from the store, made or brought up to date here; null when the store has none
  // (or none of its members could be read).
  Room* load(const std::string& code);
  // Brings the copy here to the store's record; with `tell`, the members served here hear what
  // changed.
  void apply(Room& room, const StoredRoom& record, bool tell);
  // Another instance changed the room: read it again, and forget it if nobody here is in it.
  void changed(const std::string& code);
  // Partners whose instance stopped saying it is alive are offline from now: they will come
  // back through another instance, or time out here. One whose instance is heard again (it was
  // the store that was out of reach) is online again if its record says so.
  void sweep(Clock::time_point now);

 private:
  const LobbyContext& _ctx;
  Players& _players;
  Rooms& _rooms;
  StoredRecords& _records;
  InstanceLink& _link;
  RaceTraffic& _traffic;
};

}  // namespace relay
