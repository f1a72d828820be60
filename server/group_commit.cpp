/*
 * Reports pass from the callers' threads to the one running `_run` through `_waiting`, which `_m`
 * guards along with `_stop` and `_groups`. `_run` drains the queue in arrival order into a group,
 * hands it to the store with the lock released, then calls each report's callback with its own
 * result.
 */
#include "group_commit.h"

#include <vector>

#include "lobby_options.h"
#include "metrics.h"

namespace relay {

// A limit of 0 becomes 1: with 0 the drain would take nothing and `_run` would spin on empty
// groups.
GroupCommit::GroupCommit(RankStore& store, Metrics* metrics, std::size_t most_per_group,
                         std::chrono::milliseconds refresh_every)
    : _store(store),
      _metrics(metrics),
      _most(most_per_group ? most_per_group : 1),
      _refresh_every(refresh_every) {
  _thread = std::thread([this] { _run(); });
}

GroupCommit::~GroupCommit() {
  {
    std::lock_guard lock(_m);
    _stop = true;
  }
  _cv.notify_one();
  _thread.join();
}

void GroupCommit::submit(RankReport report, std::function<void(Kept)> done) {
  {
    std::lock_guard lock(_m);
    _waiting.emplace_back(std::move(report), std::move(done));
  }
  _cv.notify_one();
}

std::size_t GroupCommit::groups() const {
  std::lock_guard lock(_m);
  return _groups;
}

void GroupCommit::_run() {
  for (;;) {
    std::vector<RankReport> group;
    std::vector<std::function<void(Kept)>> done;
    {
      std::unique_lock lock(_m);
      // False means the wait timed out with nothing to do; the lock is dropped first so `submit`
      // never waits on the refresh.
      if (!_cv.wait_for(lock, _refresh_every, [this] { return _stop || !_waiting.empty(); })) {
        lock.unlock();
        _store.refresh();
        continue;
      }
      // After a stop, the loop still drains: 600 reports at 256 a group go as 256, 256 and 88.
      if (_waiting.empty()) return;  // stopping, and nothing left to commit
      while (!_waiting.empty() && group.size() < _most) {
        group.push_back(std::move(_waiting.front().first));
        done.push_back(std::move(_waiting.front().second));
        _waiting.pop_front();
      }
    }
    const auto t0 = Clock::now();
    const std::vector<Kept> kept = _store.add(group);
    const auto took = Clock::now() - t0;
    {
      std::lock_guard lock(_m);
      ++_groups;
    }
    // `kept[i]` must answer `group[i]`. No lock is held here, so a callback may call `submit`.
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (_metrics && kept[i] == Kept::Ranked) _metrics->rank_commit(took);
      if (done[i]) done[i](kept[i]);
    }
  }
}

}  // namespace relay
