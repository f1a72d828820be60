// The ranking in PostgreSQL, through libpq, for relays on several machines sharing one ranking.
// Every group is committed in one round trip (libpq's pipeline), under one advisory lock, so two
// relays trimming the same route never keep more (or other) rows than one would; a commit returns
// once PostgreSQL has it on disk (its default synchronous commit). A connection lost between groups
// is opened again.

#include <libpq-fe.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "rank_store.h"

namespace relay {

namespace {

class Result {
 public:
  explicit Result(PGresult* r) : _r(r) {}
  ~Result() { PQclear(_r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  bool ok() const {
    const auto s = PQresultStatus(_r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int rows() const { return PQntuples(_r); }
  std::string text(int row, int col) const { return PQgetvalue(_r, row, col); }
  int integer(int row, int col) const { return std::atoi(PQgetvalue(_r, row, col)); }
  long long big(int row, int col) const { return std::atoll(PQgetvalue(_r, row, col)); }

 private:
  PGresult* _r;
};

const char* SCHEMA =
    "SET client_min_messages TO warning;"  // "already exists" is what every start but the first
                                           // finds
    "BEGIN;"
    // Relays starting together would race to create the same tables.
    "SELECT pg_advisory_xact_lock(74270);"
    "CREATE TABLE IF NOT EXISTS scores ("
    " id BIGSERIAL PRIMARY KEY,"
    " route INTEGER NOT NULL,"
    " team TEXT NOT NULL,"
    " stars INTEGER NOT NULL,"
    " score INTEGER NOT NULL,"
    " mode TEXT NOT NULL,"
    " reported_at BIGINT NOT NULL,"
    " record TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores(route, score DESC, stars DESC, id);"
    "CREATE TABLE IF NOT EXISTS reports (id TEXT PRIMARY KEY, reported_at BIGINT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS races (seed BIGINT PRIMARY KEY, reported_at BIGINT NOT NULL);"
    "CREATE SEQUENCE IF NOT EXISTS seed_blocks START 1;"
    "COMMIT;";

const char* INSERT_SCORE =
    "INSERT INTO scores(route, team, stars, score, mode, reported_at, record)"
    " VALUES($1, $2, $3, $4, $5, $6, $7)";
// A report with an id ($8, '' for none) or a race's seed ($9, 0 for none): ranked unless its id
// was ranked before ("again") or its race was ("used"), in which case nothing of it is written.
// The group's advisory lock is taken before, so what `seen` reads is what other relays committed.
const char* INSERT_IF_NEW =
    "WITH seen AS (SELECT 1 FROM reports WHERE $8 <> '' AND id = $8),"
    " claim AS (INSERT INTO races(seed, reported_at) SELECT $9::bigint, $6::bigint"
    "  WHERE $9::bigint <> 0 AND NOT EXISTS (SELECT 1 FROM seen) ON CONFLICT DO NOTHING"
    "  RETURNING 1),"
    " ok AS (SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM seen)"
    "  AND ($9::bigint = 0 OR EXISTS (SELECT 1 FROM claim))),"
    " fresh AS (INSERT INTO reports(id, reported_at) SELECT $8, $6::bigint"
    "  WHERE $8 <> '' AND EXISTS (SELECT 1 FROM ok) ON CONFLICT DO NOTHING RETURNING 1),"
    " ranked AS (INSERT INTO scores(route, team, stars, score, mode, reported_at, record)"
    "  SELECT $1::integer, $2, $3::integer, $4::integer, $5, $6::bigint, $7"
    "  WHERE EXISTS (SELECT 1 FROM ok) RETURNING 1)"
    " SELECT CASE WHEN EXISTS (SELECT 1 FROM seen) THEN 'again'"
    "  WHEN EXISTS (SELECT 1 FROM ok) THEN 'ranked' ELSE 'used' END";

class PostgresRankStore : public RankStore {
 public:
  explicit PostgresRankStore(PGconn* c) : _c(c) {}
  ~PostgresRankStore() override { PQfinish(_c); }
  const char* engine() const override { return "PostgreSQL"; }

  bool prepare() { return _exec(SCHEMA); }
  std::string error() const { return PQerrorMessage(_c); }

 protected:
  // The whole group in one round trip: every statement is sent in one pipeline, from BEGIN to
  // COMMIT, and the results read afterwards. A statement that fails aborts the rest.
  bool _commit(const std::vector<const RankReport*>& group, std::vector<Kept>& kept) override {
    if (PQstatus(_c) != CONNECTION_OK) PQreset(_c);
    if (PQenterPipelineMode(_c) != 1) return false;
    // Per statement sent, the report whose outcome its rows tell (-1: none).
    std::vector<int> tells;
    bool sent = true;
    auto send = [&](const std::string& sql, const std::vector<std::string>& params, int report) {
      const auto values = _values(params);
      sent = sent && PQsendQueryParams(_c, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                       values.data(), nullptr, nullptr, 0) == 1;
      if (sent) tells.push_back(report);
    };
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    send("BEGIN", {}, -1);
    send("SELECT pg_advisory_xact_lock(74271)", {}, -1);
    std::set<int> routes;
    for (std::size_t i = 0; i < group.size(); ++i) {
      const RankReport& r = *group[i];
      std::vector<std::string> row = {std::to_string(r.route),
                                      r.team,
                                      std::to_string(r.stars),
                                      std::to_string(r.score),
                                      r.mode,
                                      now,
                                      r.record};
      routes.insert(r.route);
      if (r.report_id.empty() && r.seed == 0) {
        send(INSERT_SCORE, row, -1);
        continue;
      }
      row.push_back(r.report_id);
      row.push_back(std::to_string(r.seed));
      send(INSERT_IF_NEW, row, static_cast<int>(i));
    }
    for (int route : routes)
      send(std::string("DELETE FROM scores WHERE route = $1 AND id NOT IN ("
                       " SELECT id FROM scores WHERE route = $1 ORDER BY ") +
               ORDER + " LIMIT $2)",
           {std::to_string(route), std::to_string(KEEP)}, -1);
    send("COMMIT", {}, -1);
    bool ok = PQpipelineSync(_c) == 1 && sent;
    for (int report : tells) {
      PGresult* r = PQgetResult(_c);
      if (!r) {
        ok = false;
        break;
      }
      {
        Result res(r);
        if (!res.ok())
          ok = false;
        else if (report >= 0 && res.rows() == 1 && res.text(0, 0) != "ranked")
          kept[static_cast<std::size_t>(report)] =
              res.text(0, 0) == "again" ? Kept::Again : Kept::Used;
      }
      while (PGresult* rest = PQgetResult(_c)) PQclear(rest);  // up to the statement's end
    }
    // The synchronisation point, then out of the pipeline; a connection left in a state that
    // cannot be trusted is opened again.
    if (PGresult* r = PQgetResult(_c)) PQclear(r);
    if (PQexitPipelineMode(_c) != 1) {
      PQreset(_c);
      return false;
    }
    if (!ok) _exec("ROLLBACK;");
    return ok;
  }

  bool _load_top(Top& top) override {
    Result r(_query(
        (std::string("SELECT route, team, stars, score, id, record FROM (SELECT route, team, stars,"
                     " score, id, record, row_number() OVER (PARTITION BY route ORDER BY ") +
         ORDER + ") AS place FROM scores) ranked WHERE place <= $1 ORDER BY route, place;")
            .c_str(),
        {std::to_string(KEEP)}));
    if (!r.ok()) return false;
    for (int i = 0; i < r.rows(); ++i)
      top.place(r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3), r.big(i, 4),
                r.text(i, 5));
    return true;
  }

  bool _load_ids(std::size_t most, std::vector<std::string>& ids) override {
    Result r(_query("SELECT id FROM reports ORDER BY reported_at DESC LIMIT $1;",
                    {std::to_string(most)}));
    if (!r.ok()) return false;
    for (int i = 0; i < r.rows(); ++i) ids.push_back(r.text(i, 0));
    return true;
  }

  bool _claim(const std::vector<tavro::protocol::Seed>& seeds) override {
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    for (const auto seed : seeds) {
      Result r(_query("INSERT INTO races(seed, reported_at) VALUES($1, $2) ON CONFLICT DO NOTHING;",
                      {std::to_string(seed), now}));
      if (!r.ok()) return false;
    }
    return true;
  }

  bool _reserve_block(std::int64_t& block) override {
    // A sequence never gives a number twice, whatever rolls back or crashes.
    if (PQstatus(_c) != CONNECTION_OK) PQreset(_c);
    Result r(_query("SELECT nextval('seed_blocks');", {}));
    if (!r.ok() || r.rows() != 1) return false;
    block = r.big(0, 0);
    return block > 0;
  }

  std::vector<StoredRow> _rows(int route) override {
    std::vector<StoredRow> out;
    Result r(_query((std::string("SELECT team, stars, score, mode, record FROM scores"
                                 " WHERE route = $1 ORDER BY ") +
                     ORDER + ";")
                        .c_str(),
                    {std::to_string(route)}));
    if (!r.ok()) return out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.text(i, 0), r.integer(i, 1), r.integer(i, 2), r.text(i, 3), r.text(i, 4)});
    return out;
  }

 private:
  bool _exec(const char* sql) { return Result(PQexec(_c, sql)).ok(); }

  // The parameters' C strings, valid while `values` lives.
  static std::vector<const char*> _values(const std::vector<std::string>& values) {
    std::vector<const char*> out;
    for (const auto& v : values) out.push_back(v.c_str());
    return out;
  }
  PGresult* _query(const char* sql, const std::vector<std::string>& params) {
    const auto values = _values(params);
    return PQexecParams(_c, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0);
  }

  PGconn* _c;
};

}  // namespace

std::unique_ptr<RankStore> open_postgres_rank_store(const std::string& url, std::string& error) {
  PGconn* c = PQconnectdb(url.c_str());
  if (!c || PQstatus(c) != CONNECTION_OK) {
    error = "cannot reach the ranking database: " +
            std::string(c ? PQerrorMessage(c) : "out of memory");
    PQfinish(c);
    return nullptr;
  }
  auto store = std::make_unique<PostgresRankStore>(c);
  if (!store->prepare()) {
    error = "cannot prepare the ranking database: " + store->error();
    return nullptr;
  }
  return store;
}

}  // namespace relay
