#include "room_desk.h"

#include <algorithm>
#include <utility>

#include "entropy.h"

namespace relay {

namespace proto = tavro::protocol;
using Code = proto::RefusalCode;

void RoomDesk::create(ConnId c, Player& p) {
  if (_rooms.of(p)) return _players.refuse(c, Code::InRoom);
  if (_rooms.count() >= _ctx.opt.max_rooms) {
    _ctx.refused(Refusal::Rooms);
    return _players.refuse(c, Code::ServerFull);
  }
  // Counted against the address the connection comes from now, whoever created the player.
  const std::string address = _players.conn(c)->address;
  if (_rooms.address_full(address, _ctx.opt.per_address.rooms)) {
    _ctx.refused(Refusal::AddressRooms);
    return _players.refuse(c, Code::TooManyRooms);
  }
  std::string code;
  do code = entropy::room_code();
  while (_rooms.find(code) || !_records.claim_code(code));
  Room room;
  room.code = code;
  room.owner = p.id;
  room.members.push_back({p.id, proto::Role::Pilot});
  room.address = address;
  p.room = code;
  Room& opened = _rooms.open(std::move(room));
  _rooms.save(opened);
  _rooms.save(p);
  _ctx.log("room " + code + " created by player " + std::to_string(p.id));
  _rooms.broadcast(opened);
}

void RoomDesk::join(ConnId c, Player& p, const proto::JoinRoom* m) {
  if (!m) return _players.refuse(c, Code::BadCode);
  const std::string& code = m->code;
  if (Room* mine = _rooms.of(p)) {
    if (mine->code == code) return _rooms.broadcast(*mine);
    return _players.refuse(c, Code::InRoom);
  }
  Room* room = _rooms.find(code);
  // Made on another instance: its record and its owner's come from the store.
  if (!room && _records.shared()) room = _mirror.load(code);
  if (!room) return _players.refuse(c, Code::NoSuchRoom);
  if (room->members.size() >= 2) {
    _players.refuse(c, Code::RoomFull);
    return _rooms.evict_if_remote(code);
  }
  room->members.push_back({p.id, proto::other(room->members.front().role)});
  room->racing = false;
  p.room = code;
  _rooms.save(*room);
  _rooms.save(p);
  _ctx.log("player " + std::to_string(p.id) + " joined room " + code);
  _rooms.broadcast(*room);
}

void RoomDesk::leave(Player& p, bool tell_self) {
  _traffic.unpair(p.room);
  if (Peer* mine = _players.peer_of(p.id)) mine->link(nullptr, true);
  if (tell_self && p.conn) _players.send(p.conn, proto::LeftRoom{});
  p.missed_partner_left = false;
  const std::string code = std::exchange(p.room, std::string());
  if (!code.empty()) _rooms.save(p);
  _drop_member(p.id, code);
}

void RoomDesk::leave(RemoteMember& r) {
  _traffic.unpair(r.room);
  _drop_member(r.id, std::exchange(r.room, std::string()));
}

void RoomDesk::_drop_member(int id, const std::string& code) {
  Room* room = _rooms.find(code);
  if (!room) return;
  std::erase_if(room->members, [&](const Member& m) { return m.id == id; });
  _ctx.log("player " + std::to_string(id) + " left room " + room->code);
  if (room->members.empty()) return _rooms.close(code);
  room->racing = false;
  if (room->owner == id) room->owner = room->members.front().id;
  _rooms.save(*room);
  // A stayer served by another instance hears it from there, when its copy of the room changes.
  if (Player* stayer = _players.find(room->members.front().id)) {
    if (stayer->conn) {
      _players.send(stayer->conn, proto::PartnerLeft{});
    } else {
      stayer->missed_partner_left = true;
      _rooms.save(*stayer);
    }
  }
  _rooms.broadcast(*room);
  _rooms.evict_if_remote(code);
}

void RoomDesk::swap(ConnId c, Player& p) {
  Room* room = _rooms.of(p);
  if (!room) return _players.refuse(c, Code::NotInRoom);
  for (Member& m : room->members) m.role = proto::other(m.role);
  _rooms.save(*room);
  _rooms.broadcast(*room);
}

void RoomDesk::route(ConnId c, Player& p, const proto::ChooseRoute* m) {
  Room* room = _rooms.of(p);
  if (!room) return _players.refuse(c, Code::NotInRoom);
  if (room->owner != p.id) return _players.refuse(c, Code::NotOwner);
  if (!m) return _players.refuse(c, Code::BadRoute);
  if (room->route == m->route) return;
  room->route = m->route;
  _rooms.save(*room);
  _rooms.broadcast(*room);
}

void RoomDesk::start(ConnId c, Player& p) {
  Room* room = _rooms.of(p);
  if (!room) return _players.refuse(c, Code::NotInRoom);
  if (room->owner != p.id) return _players.refuse(c, Code::NotOwner);
  bool ready = room->members.size() == 2;
  for (const Member& mem : room->members) ready = ready && _players.online(mem.id);
  if (!ready) return _players.refuse(c, Code::NeedTwo);
  room->racing = true;
  room->race_route = room->route;
  for (const Member& mem : room->members)
    (mem.role == proto::Role::Pilot ? room->race_pilot : room->race_deliverer) = mem.id;
  room->race_seed = static_cast<int>(entropy::uniform(1, proto::SEED_MAX));
  // Written before anyone hears of the race: a restart from here on finds it.
  _rooms.save(*room);
  const proto::ServerMessage start = proto::RaceStart{room->route, room->race_seed};
  for (const Member& mem : room->members) _players.send_player(mem.id, start);
  _ctx.log("race started in room " + room->code + " on route " + std::to_string(room->route));
}

}  // namespace relay
