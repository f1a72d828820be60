#include "room_store.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "protocol/names.h"
#include "rules/json/bounded_json.h"

namespace relay {

namespace proto = tavro::protocol;
using nlohmann::json;

std::string token_hash(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(token.data(), token.size(), digest, &len, EVP_sha256(), nullptr) != 1) return {};
  static const char* HEX = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 15];
  }
  return out;
}

namespace {

// A record is a flat object with one short list: anything nested deeper or longer is none, and is
// refused before it is built.
constexpr tavro::JsonLimits RECORD_LIMITS{.max_depth = 3, .max_values = 64};

bool is_code(const std::string& s) {
  return proto::room_code(s) == s;
}

// A field of the record, of the right type and range, or the record is none.
template <class T>
bool take(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else if constexpr (std::is_same_v<T, int>) {
    if (!it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    if (v < 0 || v > 2'000'000'000) return false;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    // Player ids, seeds and times: whole numbers a JSON reader anywhere takes exactly.
    static_assert(proto::SEED_MAX == proto::PLAYER_ID_MAX);
    if (!it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    if (v < 0 || v > proto::SEED_MAX) return false;
  } else {
    if (!it->is_string()) return false;
  }
  out = it->get<T>();
  return true;
}

}  // namespace

std::string encode_room(const StoredRoom& r) {
  json members = json::array();
  for (const StoredMember& m : r.members)
    members.push_back({{"id", m.id}, {"pilot", m.role == proto::Role::Pilot}});
  return json{{"code", r.code},
              {"owner", r.owner},
              {"route", r.route},
              {"members", members},
              {"racing", r.racing},
              {"race_route", r.race_route},
              {"race_pilot", r.race_pilot},
              {"race_deliverer", r.race_deliverer},
              {"race_seed", r.race_seed},
              {"race_at", r.race_at_ms}}
      .dump();
}

std::optional<StoredRoom> decode_room(const std::string& text) {
  const json j = tavro::parse_json(text, RECORD_LIMITS);
  if (!j.is_object()) return std::nullopt;
  StoredRoom r;
  if (!take(j, "code", r.code) || !is_code(r.code) || !take(j, "owner", r.owner) ||
      !take(j, "route", r.route) || r.route >= proto::ROUTES || !take(j, "racing", r.racing) ||
      !take(j, "race_route", r.race_route) || r.race_route >= proto::ROUTES ||
      !take(j, "race_pilot", r.race_pilot) || !take(j, "race_deliverer", r.race_deliverer) ||
      !take(j, "race_seed", r.race_seed))
    return std::nullopt;
  // Records written before the start was kept do not say when it was.
  if (j.contains("race_at") && !take(j, "race_at", r.race_at_ms)) return std::nullopt;
  auto members = j.find("members");
  if (members == j.end() || !members->is_array() || members->empty() || members->size() > 2)
    return std::nullopt;
  for (const json& m : *members) {
    StoredMember sm;
    bool pilot = false;
    if (!m.is_object() || !take(m, "id", sm.id) || sm.id == 0 || !take(m, "pilot", pilot))
      return std::nullopt;
    sm.role = pilot ? proto::Role::Pilot : proto::Role::Deliverer;
    r.members.push_back(sm);
  }
  return r;
}

std::string encode_player(const StoredPlayer& p) {
  json seeds = json::array();
  for (const StoredSeed& s : p.seeds) seeds.push_back({s.seed, s.life_s, s.given_ms});
  return json{{"id", p.id},
              {"name", p.name},
              {"token_hash", p.token_hash},
              {"room", p.room},
              {"missed_partner_left", p.missed_partner_left},
              {"instance", p.instance},
              {"online", p.online},
              {"seeds", seeds}}
      .dump();
}

std::optional<StoredPlayer> decode_player(const std::string& text) {
  const json j = tavro::parse_json(text, RECORD_LIMITS);
  if (!j.is_object()) return std::nullopt;
  StoredPlayer p;
  if (!take(j, "id", p.id) || p.id == 0 || !take(j, "name", p.name) ||
      proto::clean_name(p.name, proto::NAME_LEN) != p.name ||
      !take(j, "token_hash", p.token_hash) || p.token_hash.size() != 64 ||
      !take(j, "room", p.room) || (!p.room.empty() && !is_code(p.room)) ||
      !take(j, "missed_partner_left", p.missed_partner_left) || !take(j, "instance", p.instance) ||
      !take(j, "online", p.online))
    return std::nullopt;
  // Records written before seeds were kept have none; those written before the moment each was
  // handed out was kept have [seed, life], the later ones [seed, life, given].
  if (auto seeds = j.find("seeds"); seeds != j.end()) {
    if (!seeds->is_array() || seeds->size() > static_cast<std::size_t>(proto::SEEDS_HELD))
      return std::nullopt;
    for (const json& s : *seeds) {
      if (!s.is_array() || s.size() < 2 || s.size() > 3 ||
          !std::all_of(s.begin(), s.end(), [](const json& v) { return v.is_number_integer(); }))
        return std::nullopt;
      StoredSeed held{s[0].get<long long>(), 0, s.size() == 3 ? s[2].get<long long>() : 0};
      const long long life = s[1].get<long long>();
      if (held.seed < 1 || held.seed > proto::SEED_MAX || life < 0 || life > proto::SEED_LIFE_S ||
          held.given_ms < 0)
        return std::nullopt;
      held.life_s = static_cast<int>(life);
      p.seeds.push_back(held);
    }
  }
  return p;
}

// ---- SQLite ----

namespace {

const char* ROOM_SCHEMA =
    "CREATE TABLE IF NOT EXISTS lobby_players ("
    " id INTEGER PRIMARY KEY, token_hash TEXT NOT NULL, record TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS lobby_rooms (code TEXT PRIMARY KEY, record TEXT NOT NULL);";

// One write, as the writer thread runs it.
struct Write {
  enum class Kind { PutPlayer, DropPlayer, PutRoom, DropRoom } kind;
  long long id = 0;  // a player's
  std::string key;   // a player's token hash, a room's code
  std::string record;
};

}  // namespace

struct SqliteRoomStore::Impl {
  sqlite3* db = nullptr;
  std::mutex m;
  std::condition_variable wake, done;
  std::deque<Write> queue;
  std::size_t queued = 0, committed = 0;  // writes ever queued and committed
  bool stopping = false;
  std::thread writer;

  ~Impl() {
    {
      std::lock_guard lock(m);
      stopping = true;
    }
    wake.notify_all();
    if (writer.joinable()) writer.join();
    sqlite3_close(db);
  }

  bool exec(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  void push(Write w) {
    {
      std::lock_guard lock(m);
      queue.push_back(std::move(w));
      ++queued;
    }
    wake.notify_one();
  }

  void run() {
    std::unique_lock lock(m);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and everything written
      std::deque<Write> batch;
      batch.swap(queue);
      lock.unlock();
      commit(batch);
      lock.lock();
      committed += batch.size();
      done.notify_all();
    }
  }

  // One transaction for whatever came meanwhile: a burst of changes costs one commit.
  void commit(const std::deque<Write>& batch) {
    exec("BEGIN IMMEDIATE;");
    for (const Write& w : batch) {
      const char* sql = nullptr;
      switch (w.kind) {
        case Write::Kind::PutPlayer:
          sql = "INSERT OR REPLACE INTO lobby_players(id, token_hash, record) VALUES(?1, ?2, ?3);";
          break;
        case Write::Kind::DropPlayer:
          sql = "DELETE FROM lobby_players WHERE id = ?1;";
          break;
        case Write::Kind::PutRoom:
          sql = "INSERT OR REPLACE INTO lobby_rooms(code, record) VALUES(?2, ?3);";
          break;
        case Write::Kind::DropRoom:
          sql = "DELETE FROM lobby_rooms WHERE code = ?2;";
          break;
      }
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) continue;
      // ?1 is a player's id, ?2 a key, ?3 a record; each statement uses those it names.
      const int n = sqlite3_bind_parameter_count(st);
      if (n >= 1) sqlite3_bind_int64(st, 1, w.id);
      if (n >= 2) sqlite3_bind_text(st, 2, w.key.c_str(), -1, SQLITE_TRANSIENT);
      if (n >= 3) sqlite3_bind_text(st, 3, w.record.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_finalize(st);
    }
    exec("COMMIT;");
  }
};

SqliteRoomStore::SqliteRoomStore(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

SqliteRoomStore::~SqliteRoomStore() = default;

std::unique_ptr<SqliteRoomStore> SqliteRoomStore::open(const std::string& path,
                                                       std::string& error) {
  auto impl = std::make_unique<Impl>();
  const int rc =
      sqlite3_open_v2(path.c_str(), &impl->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open the room store " + path + ": " +
            (impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc));
    return nullptr;
  }
  // The ranking commits on its own connection to the same file: wait for it, never fail.
  sqlite3_busy_timeout(impl->db, 5000);
  // Another relay starting on the same new file may be switching it to WAL at this moment,
  // which no busy wait covers: that is tried again.
  for (int attempt = 0;; ++attempt) {
    if (impl->exec("PRAGMA journal_mode=WAL;") && impl->exec("PRAGMA synchronous=NORMAL;") &&
        impl->exec(ROOM_SCHEMA))
      break;
    const int code = sqlite3_errcode(impl->db);
    if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || attempt == 20) {
      error = "cannot prepare the room store " + path + ": " + sqlite3_errmsg(impl->db);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * attempt));
  }
  Impl* raw = impl.get();
  impl->writer = std::thread([raw] { raw->run(); });
  return std::unique_ptr<SqliteRoomStore>(new SqliteRoomStore(std::move(impl)));
}

void SqliteRoomStore::put_player(const StoredPlayer& p) {
  _impl->push({Write::Kind::PutPlayer, p.id, p.token_hash, encode_player(p)});
}

void SqliteRoomStore::drop_player(const StoredPlayer& p) {
  _impl->push({Write::Kind::DropPlayer, p.id, {}, {}});
}

StoreWrite SqliteRoomStore::put_room(const StoredRoom& r) {
  _impl->push({Write::Kind::PutRoom, 0, r.code, encode_room(r)});
  return StoreWrite::Done;
}

StoreWrite SqliteRoomStore::drop_room(const std::string& code, std::uint64_t) {
  _impl->push({Write::Kind::DropRoom, 0, code, {}});
  return StoreWrite::Done;
}

void SqliteRoomStore::flush() {
  std::unique_lock lock(_impl->m);
  const std::size_t target = _impl->queued;
  _impl->done.wait(lock, [&] { return _impl->committed >= target; });
}

StoredLobby SqliteRoomStore::load_all() {
  flush();
  StoredLobby out;
  auto read = [&](const char* sql, const std::function<void(const std::string&)>& each) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(_impl->db, sql, -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      if (text) each(reinterpret_cast<const char*>(text));
    }
    sqlite3_finalize(st);
  };
  // A record that does not read back (an older or damaged file) is left out: its player starts
  // afresh, as after an expired grace.
  read("SELECT record FROM lobby_players;", [&](const std::string& t) {
    if (auto p = decode_player(t)) out.players.push_back(std::move(*p));
  });
  read("SELECT record FROM lobby_rooms;", [&](const std::string& t) {
    if (auto r = decode_room(t)) out.rooms.push_back(std::move(*r));
  });
  return out;
}

}  // namespace relay
