#include "stored_records.h"

#include <algorithm>

namespace relay {

namespace proto = tavro::protocol;

namespace {

// The records keep moments on the wall clock, which means the same to a relay started again and
// to other instances; the lobby's clock is its own.
std::int64_t wall_ms(Clock::time_point t, Clock::time_point now) {
  using namespace std::chrono;
  const auto wall = system_clock::now() + duration_cast<system_clock::duration>(t - now);
  return duration_cast<milliseconds>(wall.time_since_epoch()).count();
}
Clock::time_point from_wall_ms(std::int64_t ms, Clock::time_point now) {
  using namespace std::chrono;
  const auto wall = system_clock::time_point(milliseconds(ms));
  return now + duration_cast<Clock::duration>(wall - system_clock::now());
}

}  // namespace

StoredPlayer StoredRecords::_record_of(const Player& p) const {
  StoredPlayer record{
      p.id,        p.name, p.token_hash, p.room, p.missed_partner_left, _store->instance(),
      p.conn != 0, {}};
  const auto now = _ctx.now();
  for (const HeldSeed& s : p.seeds)
    if (s.expires > now)
      record.seeds.push_back(
          {s.seed,
           static_cast<int>(
               std::chrono::duration_cast<std::chrono::seconds>(s.expires - now).count()),
           wall_ms(s.given, now)});
  return record;
}

void StoredRecords::put(const Player& p) {
  if (_store) _store->put_player(_record_of(p));
}

StoredRoom StoredRecords::_record_of(const Room& r) const {
  StoredRoom s{r.code,       r.owner,          r.route,     {}, r.racing, r.race_route,
               r.race_pilot, r.race_deliverer, r.race_seed, 0,  r.version};
  if (r.race_started != Clock::time_point{}) s.race_at_ms = wall_ms(r.race_started, _ctx.now());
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
  const auto every = std::max<Clock::duration>(_ctx.opt.grace / 4, std::chrono::seconds(1));
  if (!_store || now - _refreshed_at < every) return;
  _refreshed_at = now;
  std::vector<StoredPlayer> records;
  std::vector<std::string> rooms;
  for (const auto& [id, p] : players) {
    if (!p.conn) continue;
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
  // Each seed with the life it had left when it was written; handed out when the record says
  // (older records: as long before as its life was short of a whole one).
  for (const StoredSeed& s : record.seeds) {
    const auto expires = now + std::chrono::seconds(s.life_s);
    const auto given = s.given_ms ? from_wall_ms(s.given_ms, now)
                                  : expires - std::chrono::seconds(proto::SEED_LIFE_S);
    p.seeds.push_back({s.seed, given, expires});
  }
  p.offline_since = now;  // no one could come back before the relay was there to hear it
  p.reports = {static_cast<double>(_ctx.opt.reports_burst), now};
  p.watches = {static_cast<double>(proto::WATCH_BURST), now};
  p.seeds_asked = {static_cast<double>(proto::SEED_BURST), now};
  return p;
}

void StoredRecords::take_settings(Room& room, const StoredRoom& record) const {
  const auto now = _ctx.now();
  room.owner = record.owner;
  room.route = record.route;
  room.racing = record.racing;
  room.race_route = record.race_route;
  room.race_pilot = record.race_pilot;
  room.race_deliverer = record.race_deliverer;
  room.race_seed = record.race_seed;
  room.race_started = Clock::time_point{};
  if (record.race_at_ms) room.race_started = from_wall_ms(record.race_at_ms, now);
  room.version = record.version;
}

}  // namespace relay
