/*
 * Turns live players and rooms into store records and back, and forwards calls to the store behind
 * a null test. Without a store, a write that reports a result answers `Done`, so callers carry on
 * as usual, and reads come back empty. A seed's deadline is written as seconds left and becomes a
 * deadline again in `player_from`.
 */
#include "stored_records.h"

#include <algorithm>

namespace relay {

namespace proto = tavro::protocol;

// Needs a store, since it asks `_store` for the instance; `put` and `claim` test for one first.
StoredPlayer StoredRecords::_record_of(const Player& p) const {
  StoredPlayer record{
      p.id,        p.name, p.token_hash, p.room, p.missed_partner_left, _store->instance(),
      p.conn != 0, {}};
  const auto now = _ctx.now();
  // Expired seeds are left out. The cast drops the fraction, so 2.9 s left is written as 2 and 0.4
  // s as 0: the written life is never longer than the real one.
  for (const auto& [seed, expires] : p.seeds)
    if (expires > now)
      record.seeds.emplace_back(
          seed, static_cast<int>(
                    std::chrono::duration_cast<std::chrono::seconds>(expires - now).count()));
  return record;
}

void StoredRecords::put(const Player& p) {
  if (_store) _store->put_player(_record_of(p));
}

StoredRoom StoredRecords::_record_of(const Room& r) {
  // The empty braces are the members, filled in below. `r.version` is copied unchanged, so the
  // caller raises it before `put`.
  StoredRoom s{r.code,       r.owner,      r.route,          {},          r.racing,
               r.race_route, r.race_pilot, r.race_deliverer, r.race_seed, r.version};
  for (const Member& m : r.members) s.members.push_back({m.id, m.role});
  return s;
}

StoreWrite StoredRecords::put(const Room& r) {
  return _store ? _store->put_room(_record_of(r)) : StoreWrite::Done;
}

StoreWrite StoredRecords::restore(const Room& r) {
  return _store ? _store->restore_room(_record_of(r)) : StoreWrite::Done;
}

void StoredRecords::drop(const Player& p) {
  if (_store) _store->drop_player({p.id, {}, p.token_hash, {}, false, {}, false, {}});
}

StoreWrite StoredRecords::drop_room(const std::string& code, std::uint64_t version) {
  return _store ? _store->drop_room(code, version) : StoreWrite::Done;
}

StoredLobby StoredRecords::load_all() {
  return _store ? _store->load_all() : StoredLobby{};
}

std::optional<StoredPlayer> StoredRecords::player_by_token(const std::string& hash) {
  return _store ? _store->player_by_token(hash) : std::nullopt;
}

std::optional<StoredPlayer> StoredRecords::player(PlayerId id) {
  return _store ? _store->player(id) : std::nullopt;
}

std::optional<StoredRoom> StoredRecords::room(const std::string& code) {
  return _store ? _store->room(code) : std::nullopt;
}

StoreWrite StoredRecords::claim_code(const std::string& code) {
  return _store ? _store->claim_code(code) : StoreWrite::Done;
}

StoreWrite StoredRecords::claim(const Player& p) {
  return _store ? _store->claim_player(_record_of(p)) : StoreWrite::Done;
}

void StoredRecords::keep_fresh(Clock::time_point now,
                               const std::unordered_map<PlayerId, Player>& players) {
  // A grace of 120 s gives a refresh every 30 s; one of 2 s falls below the floor and gives 1 s.
  const auto every = std::max<Clock::duration>(_ctx.opt.grace / 4, std::chrono::seconds(1));
  if (!_store || now - _refreshed_at < every) return;
  _refreshed_at = now;
  std::vector<StoredPlayer> records;
  std::vector<std::string> rooms;
  for (const auto& [id, p] : players) {
    if (!p.conn) continue;
    // A partial record, for `refresh` alone: name, room and seeds are blank, and would be lost if
    // it were written as a full one.
    records.push_back({p.id, {}, p.token_hash, {}, false, {}, true, {}});
    if (!p.room.empty()) rooms.push_back(p.room);
  }
  _store->refresh(records, rooms);
}

Player StoredRecords::player_from(const StoredPlayer& record) const {
  const auto now = _ctx.now();
  Player p;
  p.id = record.id;
  p.name = record.name;
  p.token_hash = record.token_hash;
  p.room = record.room;
  p.missed_partner_left = record.missed_partner_left;
  // Each seed with the life it had left when it was written.
  for (const auto& [seed, life] : record.seeds)
    p.seeds.emplace_back(seed, now + std::chrono::seconds(life));
  p.offline_since = now;  // no one could come back before the relay was there to hear it
  p.reports = {static_cast<double>(_ctx.opt.reports_burst), now};
  p.watches = {static_cast<double>(proto::WATCH_BURST), now};
  return p;
}

// The room's code and members are left untouched. The version comes along because the next `put`
// must follow on from it.
void StoredRecords::take_settings(Room& room, const StoredRoom& record) {
  room.owner = record.owner;
  room.route = record.route;
  room.racing = record.racing;
  room.race_route = record.race_route;
  room.race_pilot = record.race_pilot;
  room.race_deliverer = record.race_deliverer;
  room.race_seed = record.race_seed;
  room.version = record.version;
}

}  // namespace relay
