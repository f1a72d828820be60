#include "room_desk.h"

#include <algorithm>
#include <utility>

#include "entropy.h"

namespace relay {

namespace proto = tavro::protocol;
using Code = proto::RefusalCode;

namespace {

// Changes of one room that other instances beat, one after the other, before the request gives
// up: each loss means another change went in, so this is only reached under a storm of them.
constexpr int ATTEMPTS = 8;
// Codes drawn before a create gives up: a store that refuses this many holds most of them.
constexpr int CODE_DRAWS = 64;

bool is_member(const Room& room, PlayerId id) {
  return std::any_of(room.members.begin(), room.members.end(),
                     [&](const Member& m) { return m.id == id; });
}

}  // namespace

Room* RoomDesk::_change(ConnId c, const std::string& code, Code missing, const Check& check) {
  Room* room = _rooms.find(code);
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (!room) {
      _players.refuse(c, missing);
      return nullptr;
    }
    Room next = *room;
    if (auto no = check(next)) {
      _players.refuse(c, *no);
      _rooms.evict_if_remote(code);
      return nullptr;
    }
    switch (_rooms.commit(*room, std::move(next))) {
      case Rooms::Change::Done:
        return _rooms.find(code);
      case Rooms::Change::Stale:
        room = _mirror.refresh(code);
        continue;
      case Rooms::Change::Unreachable:
        break;
    }
    break;
  }
  _ctx.log("room " + code + " unchanged: the room store did not take the change");
  _players.refuse(c, Code::Unavailable);
  _rooms.evict_if_remote(code);
  return nullptr;
}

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
  for (int draw = 0; draw < CODE_DRAWS; ++draw) {
    const std::string code = entropy::room_code();
    if (_rooms.find(code)) continue;
    const StoreWrite claim = _records.claim_code(code);
    if (claim == StoreWrite::Unreachable) break;
    if (claim == StoreWrite::Conflict) continue;
    Room room;
    room.code = code;
    room.owner = p.id;
    room.members.push_back({p.id, proto::Role::Pilot});
    room.address = address;
    if (_rooms.create(std::move(room)) != Rooms::Change::Done) break;
    p.room = code;
    _rooms.save(p);
    _ctx.log("room " + code + " created by player " + std::to_string(p.id));
    return _rooms.broadcast(*_rooms.find(code));
  }
  _players.refuse(c, Code::Unavailable);
}

void RoomDesk::join(ConnId c, Player& p, const proto::JoinRoom* m) {
  if (!m) return _players.refuse(c, Code::BadCode);
  const std::string& code = m->code;
  if (Room* mine = _rooms.of(p)) {
    if (mine->code == code) return _rooms.broadcast(*mine);
    return _players.refuse(c, Code::InRoom);
  }
  // Made on another instance: its record and its owner's come from the store.
  if (!_rooms.find(code) && _records.shared()) _mirror.load(code);
  Room* room = _change(c, code, Code::NoSuchRoom, [&](Room& next) -> std::optional<Code> {
    if (next.members.size() >= 2) return Code::RoomFull;
    next.members.push_back({p.id, proto::other(next.members.front().role)});
    next.racing = false;
    return std::nullopt;
  });
  if (!room) return;
  p.room = code;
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

void RoomDesk::_drop_member(PlayerId id, const std::string& code) {
  Room* room = _rooms.find(code);
  for (int attempt = 0; room && is_member(*room, id); ++attempt) {
    Room next = *room;
    std::erase_if(next.members, [&](const Member& m) { return m.id == id; });
    next.racing = false;
    if (next.owner == id && !next.members.empty()) next.owner = next.members.front().id;
    const Rooms::Change how = _rooms.commit(*room, next);
    if (how == Rooms::Change::Stale && attempt + 1 < ATTEMPTS) {
      room = _mirror.refresh(code);
      continue;
    }
    // A player that left has left: without the store's say, the room changes here and the
    // store is told once it is back.
    if (how != Rooms::Change::Done) _rooms.commit_unsaved(*room, std::move(next));
    _ctx.log("player " + std::to_string(id) + " left room " + code);
    room = _rooms.find(code);
    if (!room) return;  // it had no other member: closed
    // A stayer served by another instance hears it from there, when its copy of the room
    // changes.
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
    return;
  }
}

void RoomDesk::swap(ConnId c, Player& p) {
  Room* room = _rooms.of(p);
  if (!room) return _players.refuse(c, Code::NotInRoom);
  room = _change(c, room->code, Code::NotInRoom, [&](Room& next) -> std::optional<Code> {
    if (!is_member(next, p.id)) return Code::NotInRoom;
    for (Member& m : next.members) m.role = proto::other(m.role);
    return std::nullopt;
  });
  if (room) _rooms.broadcast(*room);
}

void RoomDesk::route(ConnId c, Player& p, const proto::ChooseRoute* m) {
  Room* room = _rooms.of(p);
  if (!room) return _players.refuse(c, Code::NotInRoom);
  if (room->owner != p.id) return _players.refuse(c, Code::NotOwner);
  if (!m) return _players.refuse(c, Code::BadRoute);
  if (room->route == m->route) return;
  room = _change(c, room->code, Code::NotInRoom, [&](Room& next) -> std::optional<Code> {
    if (!is_member(next, p.id)) return Code::NotInRoom;
    if (next.owner != p.id) return Code::NotOwner;
    next.route = m->route;
    return std::nullopt;
  });
  if (room) _rooms.broadcast(*room);
}

void RoomDesk::start(ConnId c, Player& p) {
  Room* room = _rooms.of(p);
  if (!room) return _players.refuse(c, Code::NotInRoom);
  room = _change(c, room->code, Code::NotInRoom, [&](Room& next) -> std::optional<Code> {
    if (!is_member(next, p.id)) return Code::NotInRoom;
    if (next.owner != p.id) return Code::NotOwner;
    bool ready = next.members.size() == 2;
    for (const Member& mem : next.members) ready = ready && _players.online(mem.id);
    if (!ready) return Code::NeedTwo;
    next.racing = true;
    next.race_route = next.route;
    for (const Member& mem : next.members)
      (mem.role == proto::Role::Pilot ? next.race_pilot : next.race_deliverer) = mem.id;
    next.race_seed = static_cast<int>(entropy::uniform(1, proto::SEED_MAX));
    return std::nullopt;
  });
  // Written before anyone hears of the race: a restart from here on finds it.
  if (!room) return;
  const proto::ServerMessage start = proto::RaceStart{room->route, room->race_seed};
  for (const Member& mem : room->members) _players.send_player(mem.id, start);
  _ctx.log("race started in room " + room->code + " on route " + std::to_string(room->route));
}

}  // namespace relay
