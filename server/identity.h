#pragma once
// How a connection becomes a player, and how a player ends. "hello" makes a new player (within
// the player caps, with a token of its own and an id drawn at random, which a shared store must
// take as no other instance's), or gives a returning one its place back by its token: the newest
// connection wins, and a player the shared store says another instance served is taken over from
// there (`_adopt`). While a shared store cannot be reached, a hello that would need it (a new
// player, a token not known here) is refused as the server being full, and the client tries
// again: a player is never made twice, nor made afresh in place of one the store holds. A
// connection speaks for one player, the one it said hello as. A player keeps its id
// and room while its connection is down, for a grace period (`expire`), and hears on its return
// of a partner that left meanwhile. Another instance that took a player over makes it a remote
// member here (`let_go`).

#include <string>

#include "instance_link.h"
#include "lobby_state.h"
#include "players.h"
#include "race_traffic.h"
#include "room_desk.h"
#include "room_mirror.h"
#include "rooms.h"
#include "stored_records.h"

namespace relay {

class Identity {
 public:
  Identity(const LobbyContext& ctx, Players& players, Rooms& rooms, RoomMirror& mirror,
           RoomDesk& desk, StoredRecords& records, InstanceLink& link, RaceTraffic& traffic)
      : _ctx(ctx),
        _players(players),
        _rooms(rooms),
        _mirror(mirror),
        _desk(desk),
        _records(records),
        _link(link),
        _traffic(traffic) {}

  void hello(ConnId c, Conn& conn, const tavro::protocol::Hello& m);
  // A null message is one whose name did not decode.
  void rename(ConnId c, Player& p, const tavro::protocol::Rename* m);
  // The connection has ended: its player, if any, goes offline and keeps its place for a while.
  void disconnect(ConnId c);
  // Removes the players (of both kinds) whose grace period has run out.
  void expire(Clock::time_point now);
  // Another instance took the player over: its connection here ends and it becomes a remote
  // member of its room here, if this instance holds that room.
  void let_go(PlayerId id);
  // The players a store of this relay alone held, taken back offline.
  void restore(const std::vector<StoredPlayer>& records);

 private:
  // A returning player's place given back to connection `c`.
  void _welcome_back(ConnId c, Conn& conn, Player& p, const tavro::protocol::Hello& m);
  // A new player on connection `c`, or a refusal when the player caps are reached.
  void _welcome(ConnId c, Conn& conn, const tavro::protocol::Hello& m);
  // The hello refused while the shared store is out of reach; the client comes again.
  void _unavailable(ConnId c, Conn& conn);
  // Takes a player that another instance served, or that was lost with it, from the store; null
  // when the store does not know the token (or a player served here holds its id).
  Player* _adopt(const std::string& hash);
  void _remove(PlayerId id);

  const LobbyContext& _ctx;
  Players& _players;
  Rooms& _rooms;
  RoomMirror& _mirror;
  RoomDesk& _desk;
  StoredRecords& _records;
  InstanceLink& _link;
  RaceTraffic& _traffic;
};

}  // namespace relay
