// The ranking in an SQLite file: WAL journal with full synchronisation, so a commit is on disk
// when it returns, and one connection used by one thread at a time.

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <set>
#include <thread>

#include "rank_store.h"

namespace relay {

namespace {

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &_stmt, nullptr) != SQLITE_OK) _stmt = nullptr;
  }
  ~Statement() { sqlite3_finalize(_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return _stmt; }
  explicit operator bool() const { return _stmt != nullptr; }
  void text(int i, const std::string& s) {
    sqlite3_bind_text(_stmt, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  void integer(int i, sqlite3_int64 v) { sqlite3_bind_int64(_stmt, i, v); }
  // Runs a statement that returns no rows, ready to run again.
  bool run() {
    const bool ok = sqlite3_step(_stmt) == SQLITE_DONE;
    sqlite3_reset(_stmt);
    return ok;
  }
  std::string column_text(int i) const {
    const unsigned char* t = sqlite3_column_text(_stmt, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }

 private:
  sqlite3_stmt* _stmt = nullptr;
};

const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " route INTEGER NOT NULL,"
    " team TEXT NOT NULL,"
    " stars INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " mode TEXT NOT NULL,"
    " reported_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores(route, score DESC, stars DESC, id);"
    // The ids of the reports ranked, so that a report sent again is ranked once.
    "CREATE TABLE IF NOT EXISTS reports (id TEXT PRIMARY KEY, reported_at INTEGER NOT NULL);"
    // The races ranked, by their seeds, so that a race is ranked once whoever reports it.
    "CREATE TABLE IF NOT EXISTS races (seed INTEGER PRIMARY KEY, reported_at INTEGER NOT NULL);"
    // The next block of seed issue numbers to hand out.
    "CREATE TABLE IF NOT EXISTS seed_blocks (id INTEGER PRIMARY KEY CHECK (id = 1),"
    " next INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO seed_blocks(id, next) VALUES(1, 1);";

class SqliteRankStore : public RankStore {
 public:
  explicit SqliteRankStore(sqlite3* db) : _db(db) {}
  ~SqliteRankStore() override { sqlite3_close(_db); }
  const char* engine() const override { return "SQLite"; }

  // Several relays may start on one new file at the same moment. The schema is made under the
  // write lock, taken first: a transaction that read and then wanted to write would be refused
  // at once, without waiting, when another held the lock. Switching a new file to WAL can
  // still collide with another's switch; that is tried again.
  bool prepare() {
    for (int attempt = 0;; ++attempt) {
      int rc = SQLITE_OK;
      if (_exec("PRAGMA journal_mode=WAL;") && _exec("PRAGMA synchronous=FULL;") &&
          _exec("BEGIN IMMEDIATE;")) {
        if (_exec(SCHEMA) && _add_record_column() && _exec("COMMIT;")) return true;
        rc = sqlite3_errcode(_db);
        _exec("ROLLBACK;");
      } else {
        rc = sqlite3_errcode(_db);
      }
      if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || attempt == 20) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + 10 * attempt));
    }
  }
  std::string error() const { return sqlite3_errmsg(_db); }

 protected:
  bool _commit(const std::vector<const RankReport*>& group, std::vector<Kept>& kept) override {
    if (!_exec("BEGIN IMMEDIATE;")) return false;
    if (_write(group, kept) && _exec("COMMIT;")) return true;
    _exec("ROLLBACK;");
    return false;
  }

  bool _load_top(Top& top) override {
    Statement q(_db, std::string("SELECT route, team, stars, score, id, record FROM scores"
                                 " ORDER BY route, ") +
                         ORDER + ";");
    if (!q) return false;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
      top.place(sqlite3_column_int(q.get(), 0), q.column_text(1), sqlite3_column_int(q.get(), 2),
                sqlite3_column_int(q.get(), 3), sqlite3_column_int64(q.get(), 4), q.column_text(5));
    return rc == SQLITE_DONE;
  }

  bool _load_ids(std::size_t most, std::vector<std::string>& ids) override {
    Statement q(_db, "SELECT id FROM reports ORDER BY reported_at DESC, rowid DESC LIMIT ?1;");
    if (!q) return false;
    q.integer(1, static_cast<sqlite3_int64>(most));
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) ids.push_back(q.column_text(0));
    return rc == SQLITE_DONE;
  }

  bool _claim(const std::vector<tavro::protocol::Seed>& seeds) override {
    if (!_exec("BEGIN IMMEDIATE;")) return false;
    Statement claim(_db, "INSERT OR IGNORE INTO races(seed, reported_at) VALUES(?1, ?2);");
    bool ok = static_cast<bool>(claim);
    for (const auto seed : seeds) {
      if (!ok) break;
      claim.integer(1, seed);
      claim.integer(2, static_cast<sqlite3_int64>(std::time(nullptr)));
      ok = claim.run();
    }
    if (ok && _exec("COMMIT;")) return true;
    _exec("ROLLBACK;");
    return false;
  }

  bool _reserve_block(std::int64_t& block) override {
    if (!_exec("BEGIN IMMEDIATE;")) return false;
    {
      Statement next(_db,
                     "UPDATE seed_blocks SET next = next + 1 WHERE id = 1 RETURNING next - 1;");
      if (next && sqlite3_step(next.get()) == SQLITE_ROW)
        block = sqlite3_column_int64(next.get(), 0);
      else
        block = 0;
    }
    if (block > 0 && _exec("COMMIT;")) return true;
    _exec("ROLLBACK;");
    return false;
  }

  std::vector<StoredRow> _rows(int route) override {
    std::vector<StoredRow> out;
    Statement q(_db, std::string("SELECT team, stars, score, mode, record FROM scores"
                                 " WHERE route = ?1 ORDER BY ") +
                         ORDER + ";");
    if (!q) return out;
    q.integer(1, route);
    while (sqlite3_step(q.get()) == SQLITE_ROW)
      out.push_back({q.column_text(0), sqlite3_column_int(q.get(), 1),
                     sqlite3_column_int(q.get(), 2), q.column_text(3), q.column_text(4)});
    return out;
  }

 private:
  bool _exec(const char* sql) {
    return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // Databases from before rows kept their race's record gain the column (empty for old rows).
  bool _add_record_column() {
    Statement q(_db, "SELECT 1 FROM pragma_table_info('scores') WHERE name = 'record';");
    if (!q) return false;
    if (sqlite3_step(q.get()) == SQLITE_ROW) return true;
    return _exec("ALTER TABLE scores ADD COLUMN record TEXT NOT NULL DEFAULT '';");
  }

  bool _write(const std::vector<const RankReport*>& group, std::vector<Kept>& kept) {
    Statement seen(_db, "SELECT 1 FROM reports WHERE id = ?1;");
    Statement claim(_db,
                    "INSERT INTO races(seed, reported_at) VALUES(?1, ?2) ON CONFLICT DO NOTHING;");
    Statement id(_db,
                 "INSERT INTO reports(id, reported_at) VALUES(?1, ?2) ON CONFLICT DO NOTHING;");
    Statement ins(_db,
                  "INSERT INTO scores(route, team, stars, score, mode, reported_at, record)"
                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7);");
    Statement trim(_db, std::string("DELETE FROM scores WHERE route = ?1 AND id NOT IN ("
                                    " SELECT id FROM scores WHERE route = ?1 ORDER BY ") +
                            ORDER + " LIMIT ?2);");
    if (!seen || !claim || !id || !ins || !trim) return false;
    const auto now = static_cast<sqlite3_int64>(std::time(nullptr));
    std::set<int> routes;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const RankReport& r = *group[i];
      // The writer holds the database's lock: what it reads here stays so until the commit.
      if (!r.report_id.empty()) {
        seen.text(1, r.report_id);
        const int rc = sqlite3_step(seen.get());
        sqlite3_reset(seen.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
        if (rc == SQLITE_ROW) {
          kept[i] = Kept::Again;
          continue;
        }
      }
      if (r.seed != 0) {
        claim.integer(1, r.seed);
        claim.integer(2, now);
        if (!claim.run()) return false;
        if (sqlite3_changes(_db) == 0) {
          kept[i] = Kept::Used;
          continue;
        }
      }
      if (!r.report_id.empty()) {
        id.text(1, r.report_id);
        id.integer(2, now);
        if (!id.run()) return false;
      }
      ins.integer(1, r.route);
      ins.text(2, r.team);
      ins.integer(3, r.stars);
      ins.integer(4, r.score);
      ins.text(5, r.mode);
      ins.integer(6, now);
      ins.text(7, r.record);
      if (!ins.run()) return false;
      routes.insert(r.route);
    }
    for (int route : routes) {
      trim.integer(1, route);
      trim.integer(2, static_cast<sqlite3_int64>(KEEP));
      if (!trim.run()) return false;
    }
    return true;
  }

  sqlite3* _db;
};

}  // namespace

std::unique_ptr<RankStore> open_sqlite_rank_store(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open the ranking database " + path + ": " +
            (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  auto store = std::make_unique<SqliteRankStore>(db);
  if (!store->prepare()) {
    error = "cannot prepare the ranking database " + path + ": " + store->error();
    return nullptr;
  }
  return store;
}

}  // namespace relay
