#pragma once
// The ranking of teams, one table per route, kept in SQLite. A report is committed (WAL journal,
// full synchronisation) before `add` returns, so once the server has answered anything after it
// the row survives a crash of the process. Only the best rows of each route are kept: a report
// that falls outside them is forgotten at once. The best rows are also cached in memory, because
// every "rank" request reads all of them and reports are rare; so are their records, which
// anyone may ask for to watch a run.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/messages.h"

struct sqlite3;

namespace relay {

using RankRow = tavro::protocol::RankRow;

class RankStore {
 public:
  static constexpr int ROUTES = tavro::protocol::ROUTES;
  static constexpr std::size_t KEEP = 20;  // rows kept per route
  static_assert(KEEP <= tavro::protocol::RANK_ROWS, "a reply must carry every row kept");

  // Opens (and on first start creates) the database; nullptr with `error` set when it cannot.
  static std::unique_ptr<RankStore> open(const std::string& path, std::string& error);
  ~RankStore();
  RankStore(const RankStore&) = delete;
  RankStore& operator=(const RankStore&) = delete;

  // Records a finished race with its record (the text the relay replayed); false when the
  // database refused it (the caller tells the player). With a `report_id`, the id is kept with
  // it in one transaction (see `has_report`).
  bool add(int route, const std::string& team, int stars, int score, const std::string& mode,
           const std::string& report_id = {}, const std::string& record = {});
  // Whether a report with this id was ranked already.
  bool has_report(const std::string& id);
  // Best rows of every route, best first: score, then stars, then the earliest report. A copy:
  // reports are written from the replaying workers while the connections' thread reads.
  std::array<std::vector<RankRow>, ROUTES> top() const {
    std::lock_guard<std::mutex> lock(_m);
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

 private:
  explicit RankStore(sqlite3* db) : _db(db) {}
  bool _exec(const char* sql);
  // Databases from before rows kept their race's record gain the column (empty for old rows).
  bool _add_record_column();
  bool _reload();

  mutable std::mutex _m;  // one writer at a time, and the cache read whole
  sqlite3* _db;
  std::array<std::vector<RankRow>, ROUTES> _top;
  std::unordered_map<int, std::string> _records;  // of the rows in _top, by id
};

}  // namespace relay
