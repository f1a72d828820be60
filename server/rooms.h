#pragma once
// The rooms held here, by code: each counted against its creator's address, shown to its members
// after every change (`broadcast`, which then pairs their race traffic), and closed when its last
// member leaves. A change is made to a copy of the room and written to the room store as the
// room's next version (`commit`, which also tells the instances of its remote members); a shared
// store takes it only if no other instance changed the room since its copy here was read, so two
// instances never both change one version of a room (the loser reads it again and the request
// is checked again on what it finds). With a shared store, a room none of whose members is served
// here any more is forgotten here (`evict_if_remote`); the store keeps it.
//
// What may change a room, and when, is `RoomDesk`'s to say; bringing a shared room up to date
// from the store is `RoomMirror`'s.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

  // How a change to a room went.
  enum class Change { Done, Stale, Unreachable };
  // Writes `next`, a changed copy of `room`, as the room's next version and makes it the copy
  // here; a copy with no members closes the room. `Stale`: another instance changed the room
  // since this copy was read; `Unreachable`: the store did not answer. Neither changes anything.
  Change commit(Room& room, Room next);
  // The change made here while the store is out of reach; it is written once the store is back.
  void commit_unsaved(Room& room, Room next);
  // A new room's first version, over the code claimed for it; held here once written.
  Change create(Room room);
  // Writes a change made to the copy here in place (a race's end or its reopening). One that
  // another instance's change beat is read again (`take_stale`); one the store could not take
  // waits for it, as `commit_unsaved`.
  void save(Room& r);
  // The codes of rooms whose copy here lost to another instance's change in `save`: to be read
  // again. Emptied by the call.
  std::vector<std::string> take_stale() { return std::exchange(_stale, {}); }
  // The rooms closed here while the store was out of reach, with the version each was closed
  // from: the store still holds them. Emptied by the call.
  std::vector<std::pair<std::string, std::uint64_t>> take_unsaved_closes() {
    return std::exchange(_unsaved_closes, {});
  }
  // Forgets a room that no member served here is in any more (a shared store keeps it).
  void evict_if_remote(const std::string& code);
  std::size_t count() const { return _rooms.size(); }
  bool address_full(const std::string& address, std::size_t cap) const {
    return _at.reached(address, cap);
  }
  std::map<std::string, Room>& all() { return _rooms; }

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
  // `next` becomes the copy here (or, with no members, the room closes here).
  void _take(Room& room, Room next);

  const LobbyContext& _ctx;
  Players& _players;
  StoredRecords& _records;
  InstanceLink& _link;
  RaceTraffic& _traffic;
  std::map<std::string, Room> _rooms;
  AddressCounts _at;
  std::vector<std::string> _stale;
  std::vector<std::pair<std::string, std::uint64_t>> _unsaved_closes;
};

}  // namespace relay
