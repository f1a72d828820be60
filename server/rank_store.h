#pragma once
// The ranking of teams, one table per route, behind one interface with two engines: SQLite, a file
// beside the relay (the default), and PostgreSQL, shared by relays on several machines. A group
// of reports is committed in one transaction (and, on both engines, one flush to disk) before
// `add` returns, so once the server has answered a report its row survives a crash. Only the best
// rows of each route are kept: a report that falls outside them is forgotten at once. The best
// rows are also cached in memory, because every "rank" request reads all of them, and so are the
// ids of recent reports, so that the lobby's check for a report sent again never waits on the
// database; the database itself ranks an id once. The cached rows keep their race's record,
// which anyone may ask for to watch a run.

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "protocol/messages.h"

namespace relay {

using RankRow = tavro::protocol::RankRow;

struct RankReport {
  int route = 0;
  std::string team;
  int stars = 0;
  int score = 0;
  std::string mode;
  std::string report_id;  // empty: the report cannot be recognised when it comes again
  std::string record;     // the race's record, kept for anyone to watch
};

// What became of one report of a group.
enum class Kept { Ranked, Again, Failed };  // Again: its id was ranked before

// A kept row in full.
struct StoredRow {
  std::string team;
  int stars = 0;
  int score = 0;
  std::string mode;
  std::string record;
};

class RankStore {
 public:
  static constexpr int ROUTES = tavro::protocol::ROUTES;
  static constexpr std::size_t KEEP = 20;  // rows kept per route
  static_assert(KEEP <= tavro::protocol::RANK_ROWS, "a reply must carry every row kept");
  static constexpr std::size_t IDS_REMEMBERED = 100000;

  // A "postgresql://" (or "postgres://") URL opens that database, anything else is the path of an
  // SQLite file; either is created on first start. Null with `error` set when it cannot be used.
  static std::unique_ptr<RankStore> open(const std::string& where, std::string& error);
  virtual ~RankStore() = default;
  RankStore(const RankStore&) = delete;
  RankStore& operator=(const RankStore&) = delete;

  // Commits a group of reports in one transaction: one outcome per report, in order. A report
  // for a route that does not exist fails alone; a database failure fails the whole group.
  std::vector<Kept> add(const std::vector<RankReport>& group);
  // One report; true when it is ranked (now or before).
  bool add(int route, const std::string& team, int stars, int score, const std::string& mode,
           const std::string& report_id = {}, const std::string& record = {});
  // Whether a report with this id was ranked already (by this relay, or found at start-up).
  bool has_report(const std::string& id) const;
  // Best rows of every route, best first: score, then stars, then the earliest report. A copy:
  // reports are written from the store's thread while the connections' threads read.
  std::array<std::vector<RankRow>, ROUTES> top() const {
    std::lock_guard<std::mutex> lock(_cache_m);
    return _top;
  }
  // A kept row (by its id) and the record it was ranked with, for watching; none when no kept
  // row has that id or it was ranked before rows kept their record. From the cache: asking
  // never reaches the disk.
  struct Run {
    RankRow row;
    std::string record;
  };
  std::optional<Run> run(int id) const;
  // The id of the kept row of `route` ranked with this record (the latest, should two be), to
  // tell a report's sender which run it became; none when the row is not among those kept.
  std::optional<int> id_of(int route, const std::string& record) const;
  // Reads the best rows again, for what other relays on the same database ranked meanwhile.
  bool refresh();
  // Every row kept for `route`, best first, read from the database.
  std::vector<StoredRow> rows(int route);
  virtual const char* engine() const = 0;

 protected:
  RankStore() = default;
  // Reads what the caches start with; false when the database cannot be read.
  bool _warm();

  // One transaction for the whole group, every route in it trimmed to KEEP rows; `kept` has one
  // slot per report, to be set Ranked or Again. False (nothing written) when the database failed.
  virtual bool _commit(const std::vector<const RankReport*>& group, std::vector<Kept>& kept) = 0;
  // The best rows an engine reads, with the records of those that have one.
  struct Top {
    std::array<std::vector<RankRow>, ROUTES> rows;
    std::unordered_map<int, std::string> records;  // by row id
    // Adds a row read in ranking order; false when its route is full or not one.
    bool place(int route, std::string team, int stars, int score, long long id, std::string record);
  };
  virtual bool _load_top(Top& top) = 0;
  // The ids of the most recent `most` reports.
  virtual bool _load_ids(std::size_t most, std::vector<std::string>& ids) = 0;
  virtual std::vector<StoredRow> _rows(int route) = 0;

  // The order every engine ranks by, and how many it keeps.
  static constexpr const char* ORDER = "score DESC, stars DESC, id ASC";

 private:
  void _remember(const std::string& id);

  std::mutex _db_m;  // one use of the connection at a time
  mutable std::mutex _cache_m;
  std::array<std::vector<RankRow>, ROUTES> _top;
  std::unordered_set<std::string> _ids;
  std::deque<std::string> _id_order;              // oldest first, forgotten past IDS_REMEMBERED
  std::unordered_map<int, std::string> _records;  // of the rows in _top, by id
};

// The engines, each in its own file.
std::unique_ptr<RankStore> open_sqlite_rank_store(const std::string& path, std::string& error);
std::unique_ptr<RankStore> open_postgres_rank_store(const std::string& url, std::string& error);

}  // namespace relay
