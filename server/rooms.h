#pragma once
// The rooms held here, by code: each counted against its creator's address, written to the room
// store after every change (`save`, which also tells the instances of its remote members), shown
// to its members after every change (`broadcast`, which then pairs their race traffic), and
// closed when its last member leaves. With a shared store, a room none of whose members is served
// here any more is forgotten here (`evict_if_remote`); the store keeps it.
//
// What may change a room, and when, is `RoomDesk`'s to say; bringing a shared room up to date
// from the store is `RoomMirror`'s.

#include <cstddef>
#include <map>
#include <string>

#include "instance_link.h"
#include "lobby_state.h"
#include "players.h"
#include "race_traffic.h"
#include "stored_records.h"

namespace relay {

class Rooms {
 public:
  Rooms(const LobbyContext& ctx, Players& players, StoredRecords& records, InstanceLink& link,
        RaceTraffic& traffic)
      : _ctx(ctx), _players(players), _records(records), _link(link), _traffic(traffic) {}

  Room* find(const std::string& code);
  // The room a player is in, if it is held here.
  Room* of(const Player& p);
  // Holds `room` from now on (counted against its address); a room of that code stays as it is.
  Room& open(Room room);
  // Drops the room from here and from the store: its last member left.
  void close(const std::string& code);
  // Forgets a room that no member served here is in any more (a shared store keeps it).
  void evict_if_remote(const std::string& code);
  std::size_t count() const { return _rooms.size(); }
  bool address_full(const std::string& address, std::size_t cap) const {
    return _at.reached(address, cap);
  }
  std::map<std::string, Room>& all() { return _rooms; }

  // The store's copy of the room, written after each change.
  void save(const Room& r);
  // The store's copy of a player served here: its partner's instance shows it online or not,
  // and by its name.
  void save(const Player& p);

  // The room as its members see it.
  tavro::protocol::RoomUpdate state(const Room& room);
  // Shows the room to its connected members, then pairs them.
  void broadcast(const Room& room);

 private:
  // Erases the room and its place in its address's count; nothing more.
  void _forget(std::map<std::string, Room>::iterator it);

  const LobbyContext& _ctx;
  Players& _players;
  StoredRecords& _records;
  InstanceLink& _link;
  RaceTraffic& _traffic;
  std::map<std::string, Room> _rooms;
  AddressCounts _at;
};

}  // namespace relay
