/*
 * A change is built on a copy and offered to the store first, and the copy in the map is replaced
 * only once the store accepts it, so a refusal leaves memory untouched. Accepted and unsaved
 * copies both pass through `_take`, which installs them or closes an emptied room. Edits made in
 * place go through `save` instead, which raises the version only after the write succeeds.
 */
#include "rooms.h"

#include "protocol/codec.h"
#include "rules/invariant.h"

namespace relay {

namespace proto = tavro::protocol;

Room* Rooms::find(const std::string& code) {
  auto it = _rooms.find(code);
  return it == _rooms.end() ? nullptr : &it->second;
}

Room* Rooms::of(const Player& p) {
  return p.room.empty() ? nullptr : find(p.room);
}

Room& Rooms::open(Room room) {
  auto [it, made] = _rooms.try_emplace(room.code, std::move(room));
  // Counted only on a real insertion, so that `_forget` takes down exactly what was added.
  if (made) _at.up(it->second.address);
  return it->second;
}

void Rooms::_forget(std::map<std::string, Room>::iterator it) {
  _at.down(it->second.address);
  _rooms.erase(it);
}

Rooms::Change Rooms::commit(Room& room, Room next) {
  TAVRO_INVARIANT(next.well_formed(), "a room holds two members at most, in different roles");
  next.version = room.version + 1;
  next.unsaved = false;
  // A close names the version held, not the next one: from version 4, a change writes 5 but a drop
  // passes 4.
  const StoreWrite w =
      next.members.empty() ? _records.drop_room(room.code, room.version) : _records.put(next);
  if (w == StoreWrite::Conflict) return Change::Stale;
  if (w == StoreWrite::Unreachable) return Change::Unreachable;
  _take(room, std::move(next));
  return Change::Done;
}

void Rooms::commit_unsaved(Room& room, Room next) {
  // The version stays put because the store has not taken this change.
  next.version = room.version;
  next.unsaved = true;
  if (next.members.empty() && _records.shared())
    _unsaved_closes.emplace_back(room.code, room.version);
  _take(room, std::move(next));
}

void Rooms::_take(Room& room, Room next) {
  if (!next.members.empty()) {
    room = std::move(next);
    _link.room_changed(room);
    return;
  }
  // Copied first, since `_forget` destroys what `room` refers to; after a commit that closes the
  // room, the caller's reference dangles.
  const std::string code = room.code;
  _ctx.log("room " + code + " closed");
  _traffic.unpair(code);
  _forget(_rooms.find(code));
}

Rooms::Change Rooms::create(Room room) {
  room.version = 1;  // over the claim's 0
  const StoreWrite w = _records.put(room);
  if (w == StoreWrite::Conflict) return Change::Stale;
  if (w == StoreWrite::Unreachable) return Change::Unreachable;
  open(std::move(room));
  return Change::Done;
}

void Rooms::save(Room& r) {
  TAVRO_INVARIANT(r.well_formed(), "a room holds two members at most, in different roles");
  if (!_records.kept() || r.unsaved) return;
  Room next = r;
  next.version = r.version + 1;
  switch (_records.put(next)) {
    case StoreWrite::Done:
      r.version = next.version;
      _link.room_changed(r);
      break;
    case StoreWrite::Conflict:
      // The edit stays in memory at the old version until the room is read again.
      _stale.push_back(r.code);
      break;
    case StoreWrite::Unreachable:
      r.unsaved = true;
      break;
  }
}

void Rooms::evict_if_remote(const std::string& code) {
  if (!_records.shared()) return;
  auto it = _rooms.find(code);
  if (it == _rooms.end()) return;
  // One member served here is enough to keep the room.
  for (const Member& m : it->second.members)
    if (_players.find(m.id)) return;
  for (const Member& m : it->second.members) _players.forget_remote(m.id);
  _forget(it);
}

void Rooms::save(const Player& p) {
  if (!_records.kept()) return;
  _records.put(p);
  if (Room* room = of(p)) _link.room_changed(*room);
}

proto::RoomUpdate Rooms::state(const Room& room) {
  proto::RoomUpdate u;
  u.room.code = room.code;
  u.room.owner = room.owner;
  u.room.route = room.route;
  for (const Member& m : room.members) {
    const std::string* name = _players.name_of(m.id);
    // A member with no name known here is left out, so the update may list fewer players than the
    // room holds.
    if (!name) continue;
    u.room.players.push_back({m.id, *name, m.role, _players.online(m.id)});
  }
  return u;
}

void Rooms::broadcast(const Room& room) {
  TAVRO_INVARIANT(room.well_formed(), "a room holds two members at most, in different roles");
  auto frame = std::make_shared<const std::string>(proto::encode(state(room)));
  for (const Member& m : room.members) {
    Player* p = _players.find(m.id);
    if (p && p->conn) _players.send_frame(p->conn, frame);
  }
  _traffic.pair(room);
}

}  // namespace relay
