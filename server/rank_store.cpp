#include "rank_store.h"

#include <sqlite3.h>

#include <ctime>

namespace relay {

namespace {

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK) _stmt = nullptr;
  }
  ~Statement() { sqlite3_finalize(_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return _stmt; }
  explicit operator bool() const { return _stmt != nullptr; }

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
    "CREATE TABLE IF NOT EXISTS reports (id TEXT PRIMARY KEY, reported_at INTEGER NOT NULL);";

}  // namespace

std::unique_ptr<RankStore> RankStore::open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open the ranking database " + path + ": " +
            (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  std::unique_ptr<RankStore> store(new RankStore(db));
  if (!store->_exec("PRAGMA journal_mode=WAL;") || !store->_exec("PRAGMA synchronous=FULL;") ||
      !store->_exec(SCHEMA) || !store->_add_record_column() || !store->_reload()) {
    error = "cannot prepare the ranking database " + path + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  return store;
}

RankStore::~RankStore() {
  sqlite3_close(_db);
}

bool RankStore::_exec(const char* sql) {
  return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RankStore::_add_record_column() {
  Statement q(_db, "SELECT 1 FROM pragma_table_info('scores') WHERE name = 'record';");
  if (!q) return false;
  if (sqlite3_step(q.get()) == SQLITE_ROW) return true;
  return _exec("ALTER TABLE scores ADD COLUMN record TEXT NOT NULL DEFAULT '';");
}

bool RankStore::has_report(const std::string& id) {
  std::lock_guard<std::mutex> lock(_m);
  Statement q(_db, "SELECT 1 FROM reports WHERE id = ?1;");
  if (!q) return false;
  sqlite3_bind_text(q.get(), 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
  return sqlite3_step(q.get()) == SQLITE_ROW;
}

bool RankStore::add(int route, const std::string& team, int stars, int score,
                    const std::string& mode, const std::string& report_id,
                    const std::string& record) {
  if (route < 0 || route >= ROUTES) return false;
  std::lock_guard<std::mutex> lock(_m);
  if (!_exec("BEGIN IMMEDIATE;")) return false;
  bool ok = false;
  if (!report_id.empty()) {
    Statement id(_db, "INSERT INTO reports(id, reported_at) VALUES(?1, ?2);");
    ok = static_cast<bool>(id);
    if (ok) {
      sqlite3_bind_text(id.get(), 1, report_id.c_str(), static_cast<int>(report_id.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(id.get(), 2, static_cast<sqlite3_int64>(std::time(nullptr)));
      ok = sqlite3_step(id.get()) == SQLITE_DONE;
    }
    if (!ok) {
      _exec("ROLLBACK;");
      return false;
    }
  }
  {
    Statement ins(_db,
                  "INSERT INTO scores(route, team, stars, score, mode, reported_at, record)"
                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7);");
    Statement trim(_db,
                   "DELETE FROM scores WHERE route = ?1 AND id NOT IN ("
                   " SELECT id FROM scores WHERE route = ?1"
                   " ORDER BY score DESC, stars DESC, id ASC LIMIT ?2);");
    if (ins && trim) {
      sqlite3_bind_int(ins.get(), 1, route);
      sqlite3_bind_text(ins.get(), 2, team.c_str(), static_cast<int>(team.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(ins.get(), 3, stars);
      sqlite3_bind_int(ins.get(), 4, score);
      sqlite3_bind_text(ins.get(), 5, mode.c_str(), static_cast<int>(mode.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(ins.get(), 6, static_cast<sqlite3_int64>(std::time(nullptr)));
      sqlite3_bind_text(ins.get(), 7, record.c_str(), static_cast<int>(record.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(trim.get(), 1, route);
      sqlite3_bind_int(trim.get(), 2, static_cast<int>(KEEP));
      ok = sqlite3_step(ins.get()) == SQLITE_DONE && sqlite3_step(trim.get()) == SQLITE_DONE;
    }
  }
  if (!ok) {
    _exec("ROLLBACK;");
    return false;
  }
  if (!_exec("COMMIT;")) {
    _exec("ROLLBACK;");
    return false;
  }
  return _reload();
}

std::optional<RankStore::Run> RankStore::run(int id) const {
  std::lock_guard<std::mutex> lock(_m);
  const auto rec = _records.find(id);
  if (id <= 0 || rec == _records.end()) return std::nullopt;
  for (const auto& rows : _top)
    for (const RankRow& row : rows)
      if (row.id == id) return Run{row, rec->second};
  return std::nullopt;
}

bool RankStore::_reload() {
  Statement q(_db,
              "SELECT route, team, stars, score, id, record FROM scores"
              " ORDER BY route, score DESC, stars DESC, id ASC;");
  if (!q) return false;
  std::array<std::vector<RankRow>, ROUTES> top;
  std::unordered_map<int, std::string> records;
  auto text = [&q](int col) {
    const unsigned char* t = sqlite3_column_text(q.get(), col);
    return std::string(t ? reinterpret_cast<const char*>(t) : "");
  };
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    int route = sqlite3_column_int(q.get(), 0);
    if (route < 0 || route >= ROUTES || top[route].size() >= KEEP) continue;
    // Row ids past what the protocol numbers would need two billion reports; such a row is
    // shown but cannot be watched.
    const sqlite3_int64 id = sqlite3_column_int64(q.get(), 4);
    const int wire_id = id > 0 && id <= tavro::protocol::ID_MAX ? static_cast<int>(id) : 0;
    std::string record = text(5);
    top[route].push_back(RankRow{text(1), sqlite3_column_int(q.get(), 2),
                                 sqlite3_column_int(q.get(), 3), record.empty() ? 0 : wire_id});
    if (wire_id && !record.empty()) records.emplace(wire_id, std::move(record));
  }
  if (rc != SQLITE_DONE) return false;
  _top = std::move(top);
  _records = std::move(records);
  return true;
}

}  // namespace relay
