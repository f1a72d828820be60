/*
 * Keeps this instance's copies of shared rooms in step with the store's records. `load` and
 * `changed` read a record and hand it to `apply`, which rebuilds the member list, updates the
 * remote partners held in `_players` and, when asked, announces the differences; `refresh` picks
 * between the two. `store_back` goes the other way, writing local state out and rereading only
 * rooms the store holds differently. `sweep` updates which partners count as online between reads.
 * `changed` can evict a room, so a pointer taken before it must be looked up again.
 */
#include "room_mirror.h"

#include <algorithm>
#include <vector>

namespace relay {

namespace proto = tavro::protocol;

Room* RoomMirror::load(const std::string& code) {
  auto record = _records.room(code);
  if (!record) return nullptr;
  Room* room = _rooms.find(code);
  if (!room) {
    Room fresh;
    fresh.code = code;
    room = &_rooms.open(std::move(fresh));
  }
  apply(*room, *record, false);
  // No member could be resolved, so the copy, perhaps opened just above, is not left behind as an
  // empty room.
  if (room->members.empty()) {
    _rooms.evict_if_remote(code);
    return nullptr;
  }
  return room;
}

void RoomMirror::apply(Room& room, const StoredRoom& record, bool tell) {
  const std::vector<Member> before = room.members;
  // Worked out before `take_settings` overwrites the room's race. A different seed is a new start
  // even when both sides are racing: seed 5 here and 9 in the record announces a race, while
  // reading 9 again does not.
  const bool started = record.racing && (!room.racing || room.race_seed != record.race_seed);
  StoredRecords::take_settings(room, record);
  room.members.clear();
  const auto now = _ctx.now();
  for (const StoredMember& m : record.members) {
    if (Player* p = _players.find(m.id)) {
      // Served here: its own record is this instance's, and it is in this room here too.
      if (p->room == room.code) room.members.push_back({m.id, m.role});
      continue;
    }
    auto stored = _records.player(m.id);
    RemoteMember* known = _players.remote(m.id);
    // With neither a record nor an earlier copy, nothing is known of this member, so it is left
    // out.
    if (!stored && !known) continue;
    RemoteMember& r = known ? *known : _players.remote_slot(m.id);
    const bool was_online = !r.remote.empty();
    r.id = m.id;
    r.room = room.code;
    bool there = false;
    // A record the store lost (its instance writes it back): the partner stays, away till then.
    if (stored) {
      r.name = stored->name;
      r.home = stored->instance;
      there =
          stored->online && stored->instance != _link.instance() && _link.alive(stored->instance);
    }
    // An empty `remote` means offline; `home` stays set so that `sweep` can bring the partner
    // back.
    r.remote = there ? r.home : std::string();
    // Stamped only on going offline or when never set, so rereading the room does not restart an
    // absent partner's clock.
    if (!there && (was_online || r.offline_since == Clock::time_point{})) r.offline_since = now;
    room.members.push_back({m.id, m.role});
  }
  const auto still = [&](PlayerId id) {
    return std::any_of(room.members.begin(), room.members.end(),
                       [&](const Member& m) { return m.id == id; });
  };
  bool partner_left = false;
  for (const Member& m : before) {
    // Only a partner served elsewhere counts as having left here.
    if (still(m.id) || !_players.remote(m.id)) continue;
    partner_left = true;
    _players.forget_remote(m.id);
  }
  // Whether the member here reaches its partner through the lobby changes with where the
  // partner is served (a remote member is never paired, so this only sets where traffic goes).
  if (std::any_of(room.members.begin(), room.members.end(),
                  [&](const Member& m) { return _players.remote(m.id) != nullptr; }))
    _traffic.pair(room);
  if (!tell) return;
  for (const Member& m : room.members) {
    Player* p = _players.find(m.id);
    if (!p || !partner_left) continue;
    if (p->conn) {
      _players.send(p->conn, proto::PartnerLeft{});
    } else {
      p->missed_partner_left = true;
      _records.put(*p);
    }
  }
  _rooms.broadcast(room);
  if (started) {
    // Sent after the broadcast, so members have the updated room before its race begins.
    const proto::ServerMessage start = proto::RaceStart{room.race_route, room.race_seed};
    for (const Member& m : room.members) _players.send_player(m.id, start);
  }
}

void RoomMirror::changed(const std::string& code) {
  Room* room = _rooms.find(code);
  if (!room) return;
  // Without a record the copy is left as it was, and only the eviction below applies.
  if (auto record = _records.room(code)) apply(*room, *record, true);
  _rooms.evict_if_remote(code);
}

Room* RoomMirror::refresh(const std::string& code) {
  const Room* room = _rooms.find(code);
  // Read for a player joining it: nobody here hears of it yet.
  if (!room || std::none_of(room->members.begin(), room->members.end(),
                            [&](const Member& m) { return _players.find(m.id) != nullptr; }))
    return load(code);
  changed(code);
  return _rooms.find(code);
}

void RoomMirror::store_back() {
  // Players go first because `apply` on another instance reads their records when it rereads a
  // room.
  for (const auto& [id, p] : _players.served()) _records.put(p);
  for (const auto& [code, version] : _rooms.take_unsaved_closes())
    _records.drop_room(code, version);
  std::vector<std::string> codes, reread;
  for (const auto& [code, room] : _rooms.all()) codes.push_back(code);
  for (const std::string& code : codes) {
    Room* room = _rooms.find(code);
    if (!room) continue;
    if (room->unsaved) {
      // Changed here while the store was out of reach, from the version it held then.
      const Rooms::Change how = _rooms.commit(*room, *room);
      if (how == Rooms::Change::Stale) reread.push_back(code);
      continue;
    }
    const StoreWrite w = _records.restore(*room);
    if (w == StoreWrite::Done) {
      _link.room_changed(*room);
    } else if (w == StoreWrite::Conflict) {
      // The same version on both sides means the store kept the room, so it is only announced: 4
      // here and 4 there is fine, 4 here and 5 there is reread.
      auto record = _records.room(code);
      if (!record || record->version != room->version)
        reread.push_back(code);
      else
        _link.room_changed(*room);
    }
  }
  // Left until the loop is over, since `changed` may evict rooms and message players.
  for (const std::string& code : reread) changed(code);
}

void RoomMirror::sweep(Clock::time_point now) {
  std::vector<std::string> homes, dead;
  for (auto& [id, r] : _players.remotes())
    if (!r.home.empty() && std::find(homes.begin(), homes.end(), r.home) == homes.end())
      homes.push_back(r.home);
  // Asked once per distinct instance, however many partners it serves.
  for (const std::string& h : homes)
    if (!_link.alive(h)) dead.push_back(h);
  std::vector<std::string> changed;
  for (auto& [id, r] : _players.remotes()) {
    if (r.home.empty()) continue;
    const bool home_dead = std::find(dead.begin(), dead.end(), r.home) != dead.end();
    if (!r.remote.empty() && home_dead) {
      r.remote.clear();
      r.offline_since = now;
      changed.push_back(r.room);
    } else if (r.remote.empty() && !home_dead) {
      auto stored = _records.player(id);
      // The record must still name the same home; a partner that moved to another instance is not
      // marked online from here.
      if (stored && stored->online && stored->instance == r.home) {
        r.remote = r.home;
        changed.push_back(r.room);
      }
    }
  }
  for (const std::string& code : changed)
    if (Room* room = _rooms.find(code)) _rooms.broadcast(*room);
}

}  // namespace relay
