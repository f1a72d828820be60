#pragma once
// A shared store's rooms as this instance holds them. A room made or joined on another instance
// is read from the store when a member served here needs it (`load`), and read again whenever
// another instance says it changed (`apply`); its partners served elsewhere are kept as the store
// says (their name, their instance, whether they are connected there), and the members served
// here hear what changed as if it had happened here: the room, a partner that left, a race that
// started. The sweep marks offline the partners whose instance stopped saying it is alive, or
// that the store, out of reach, cannot carry traffic to; a member whose record the store lost
// stays in the room, away, until its instance writes it back (`store_back`, on every instance).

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
  // The room read again after a change of its copy here lost to another instance's: its members
  // here hear what changed. Null when it is gone, or held here no more.
  Room* refresh(const std::string& code);
  // Partners whose instance stopped saying it is alive are offline from now: they will come
  // back through another instance, or time out here. One whose instance is heard again (it was
  // the store that was out of reach) is online again if its record says so.
  void sweep(Clock::time_point now);
  // The store may have lost what this instance wrote (it was out of reach, or another server
  // took its place): the players served here and the rooms held here are written back, a change
  // made meanwhile as the room's next version; a room the store holds in another version is read
  // from it instead. The instances of remote members hear of each room, so they read it again.
  void store_back();

 private:
  const LobbyContext& _ctx;
  Players& _players;
  Rooms& _rooms;
  StoredRecords& _records;
  InstanceLink& _link;
  RaceTraffic& _traffic;
};

}  // namespace relay
