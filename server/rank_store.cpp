#include "rank_store.h"

namespace relay {

std::unique_ptr<RankStore> RankStore::open(const std::string& where, std::string& error) {
  std::unique_ptr<RankStore> store;
  if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
    store = open_postgres_rank_store(where, error);
  else
    store = open_sqlite_rank_store(where, error);
  if (store && !store->_warm()) {
    error = std::string("cannot read the ranking from ") + store->engine();
    return nullptr;
  }
  return store;
}

bool RankStore::_warm() {
  std::lock_guard db(_db_m);
  std::array<std::vector<RankRow>, ROUTES> top;
  std::vector<std::string> ids;
  if (!_load_top(top) || !_load_ids(IDS_REMEMBERED, ids)) return false;
  std::lock_guard cache(_cache_m);
  _top = std::move(top);
  // Loaded newest first; remembered oldest first, so the newest are forgotten last.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) _remember(*it);
  return true;
}

void RankStore::_remember(const std::string& id) {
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
  std::vector<Kept> out(group.size(), Kept::Failed);
  std::vector<const RankReport*> valid;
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
  std::array<std::vector<RankRow>, ROUTES> top;
  const bool fresh = _load_top(top);
  std::lock_guard cache(_cache_m);
  if (fresh) _top = std::move(top);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    out[where[i]] = kept[i];
    _remember(valid[i]->report_id);
  }
  return out;
}

bool RankStore::add(int route, const std::string& team, int stars, int score,
                    const std::string& mode, const std::string& report_id,
                    const std::string& record) {
  return add(std::vector<RankReport>{{route, team, stars, score, mode, report_id, record}})[0] !=
         Kept::Failed;
}

bool RankStore::refresh() {
  std::lock_guard db(_db_m);
  std::array<std::vector<RankRow>, ROUTES> top;
  if (!_load_top(top)) return false;
  std::lock_guard cache(_cache_m);
  _top = std::move(top);
  return true;
}

std::vector<StoredRow> RankStore::rows(int route) {
  std::lock_guard db(_db_m);
  return _rows(route);
}

}  // namespace relay
