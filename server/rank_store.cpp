/*
 * Keeps an in-memory copy of the best rows and recent report ids in step with the database engine
 * behind the virtual methods. Writes and reloads hold `_db_m` while the engine works and take
 * `_cache_m` only to swap in the results, so cache lookups do not wait for the database. Where
 * both locks are held, `_db_m` is taken first; keep that order, or two threads can deadlock.
 */
#include "rank_store.h"

namespace relay {

std::unique_ptr<RankStore> RankStore::open(const std::string& where, std::string& error) {
  std::unique_ptr<RankStore> store;
  if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
    store = open_postgres_rank_store(where, error);
  else
    store = open_sqlite_rank_store(where, error);
  // A null store skips this check and keeps the error its engine reported.
  if (store && !store->_warm()) {
    error = std::string("cannot read the ranking from ") + store->engine();
    return nullptr;
  }
  return store;
}

bool RankStore::_warm() {
  std::lock_guard db(_db_m);
  Top top;
  std::vector<std::string> ids;
  if (!_load_top(top) || !_load_ids(IDS_REMEMBERED, ids)) return false;
  std::lock_guard cache(_cache_m);
  _top = std::move(top.rows);
  _records = std::move(top.records);
  // Loaded newest first; remembered oldest first, so the newest are forgotten last.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) _remember(*it);
  return true;
}

void RankStore::_remember(const std::string& id) {
  // A repeated id keeps its old place, so the set and the queue hold the same ids and drop the
  // oldest together.
  if (id.empty() || !_ids.insert(id).second) return;
  _id_order.push_back(id);
  if (_id_order.size() > IDS_REMEMBERED) {
    _ids.erase(_id_order.front());
    _id_order.pop_front();
  }
}

bool RankStore::has_report(const std::string& id) const {
  std::lock_guard lock(_cache_m);
  return _ids.count(id) > 0;
}

std::vector<Kept> RankStore::add(const std::vector<RankReport>& group) {
  // Failed is the default, so skipped reports and a failed commit need no marking.
  std::vector<Kept> out(group.size(), Kept::Failed);
  std::vector<const RankReport*> valid;
  // Maps each valid report back to its slot: with three reports and a bad route in the middle,
  // `where` is {0, 2} and slot 1 stays Failed.
  std::vector<std::size_t> where;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (group[i].route < 0 || group[i].route >= ROUTES) continue;
    valid.push_back(&group[i]);
    where.push_back(i);
  }
  if (valid.empty()) return out;
  std::lock_guard db(_db_m);
  std::vector<Kept> kept(valid.size(), Kept::Ranked);
  if (!_commit(valid, kept)) return out;
  Top top;
  // The group is already committed, so a failed reload does not fail it: the old rows stay cached
  // and the ids are still remembered.
  const bool fresh = _load_top(top);
  std::lock_guard cache(_cache_m);
  if (fresh) {
    _top = std::move(top.rows);
    _records = std::move(top.records);
  }
  for (std::size_t i = 0; i < valid.size(); ++i) {
    out[where[i]] = kept[i];
    _remember(valid[i]->report_id);
  }
  return out;
}

bool RankStore::add(int route, const std::string& team, int stars, int score,
                    const std::string& mode, const std::string& report_id,
                    const std::string& record) {
  // A report ranked before comes back as Again, which counts as success here.
  return add(std::vector<RankReport>{{route, team, stars, score, mode, report_id, record}})[0] !=
         Kept::Failed;
}

bool RankStore::refresh() {
  std::lock_guard db(_db_m);
  Top top;
  // On failure the cached rows stay as they were.
  if (!_load_top(top)) return false;
  std::lock_guard cache(_cache_m);
  _top = std::move(top.rows);
  _records = std::move(top.records);
  return true;
}

std::optional<RankStore::Run> RankStore::run(int id) const {
  std::lock_guard lock(_cache_m);
  const auto rec = _records.find(id);
  // Rows that cannot be watched are cached with id 0, so 0 must match nothing.
  if (id <= 0 || rec == _records.end()) return std::nullopt;
  for (const auto& rows : _top)
    for (const RankRow& row : rows)
      if (row.id == id) return Run{row, rec->second};
  return std::nullopt;
}

std::optional<int> RankStore::id_of(int route, const std::string& record) const {
  std::lock_guard lock(_cache_m);
  if (route < 0 || route >= ROUTES || record.empty()) return std::nullopt;
  std::optional<int> found;
  for (const RankRow& row : _top[static_cast<std::size_t>(route)]) {
    const auto rec = _records.find(row.id);
    // The highest id wins: if rows 12 and 40 share a record, 40 is returned.
    if (rec != _records.end() && rec->second == record && (!found || row.id > *found))
      found = row.id;
  }
  return found;
}

bool RankStore::Top::place(int route, std::string team, int stars, int score, long long id,
                           std::string record) {
  // Rows must arrive best first, since whatever comes after the first KEEP is turned away.
  if (route < 0 || route >= ROUTES || rows[route].size() >= KEEP) return false;
  // Row ids past what the protocol numbers would need two billion reports; such a row is shown
  // but cannot be watched.
  const int wire_id = id > 0 && id <= tavro::protocol::ID_MAX ? static_cast<int>(id) : 0;
  // The id is shown only if the record is stored too; `record` is tested here before the next line
  // moves it away.
  rows[route].push_back(RankRow{std::move(team), stars, score, record.empty() ? 0 : wire_id});
  if (wire_id && !record.empty()) records.emplace(wire_id, std::move(record));
  return true;
}

std::vector<StoredRow> RankStore::rows(int route) {
  std::lock_guard db(_db_m);
  return _rows(route);
}

}  // namespace relay
