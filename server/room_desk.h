#pragma once
// What players ask of rooms: create one (within the room caps), join one by its code (read from
// the shared store when another instance holds it), leave, swap the roles, choose the route and
// start the race. Rooms hold at most two members, one pilot and one deliverer; the creator owns
// the room until it leaves, then the other member does. Each request is checked here (in a room
// or not, the owner or not, the room full or not) and refused with its reason; what a
// change then writes and announces is `Rooms`'.
//
// A request is checked against the room and made on a copy of it, which `Rooms::commit` writes
// only if no other instance changed the room meanwhile; when one did, the room is read again and
// the request checked again on what it is now (two joins for one free seat: one gets it, the
// other hears the room is full). While a shared store is out of reach a request that changes a
// room is refused (`unavailable`), but a player leaving, or timing out, is never held back: its
// room changes here and the store is told once it is back.

#include <functional>
#include <optional>
#include <string>

#include "lobby_state.h"
#include "players.h"
#include "race_traffic.h"
#include "room_mirror.h"
#include "rooms.h"
#include "stored_records.h"

namespace relay {

class RoomDesk {
 public:
  RoomDesk(const LobbyContext& ctx, Players& players, Rooms& rooms, RoomMirror& mirror,
           StoredRecords& records, RaceTraffic& traffic)
      : _ctx(ctx),
        _players(players),
        _rooms(rooms),
        _mirror(mirror),
        _records(records),
        _traffic(traffic) {}

  // A null message is one of that kind whose fields did not decode.
  void create(ConnId c, Player& p);
  void join(ConnId c, Player& p, const tavro::protocol::JoinRoom* m);
  void swap(ConnId c, Player& p);
  void route(ConnId c, Player& p, const tavro::protocol::ChooseRoute* m);
  void start(ConnId c, Player& p);
  // The player leaves its room; with `tell_self` it hears so ("left").
  void leave(Player& p, bool tell_self);
  // A partner served elsewhere timed out here: it leaves the room as a player would.
  void leave(RemoteMember& r);

 private:
  // What a request does to (a copy of) its room; the reason it is refused, if it is.
  using Check = std::function<std::optional<tavro::protocol::RefusalCode>(Room&)>;
  // Makes the request's change to room `code` as the store holds it, checking it again on the
  // room as read again each time another instance's change came first. The room as changed;
  // null when the request was refused (`c` told why; `missing` when there is no such room).
  Room* _change(ConnId c, const std::string& code, tavro::protocol::RefusalCode missing,
                const Check& check);
  // Member `id` is out of room `code`: the room closes, or the stayer owns it and hears of it.
  void _drop_member(PlayerId id, const std::string& code);

  const LobbyContext& _ctx;
  Players& _players;
  Rooms& _rooms;
  RoomMirror& _mirror;
  StoredRecords& _records;
  RaceTraffic& _traffic;
};

}  // namespace relay
