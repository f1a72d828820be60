#pragma once
// The ranking's writer: one thread of its own takes every report waiting and commits them in one
// transaction, so a burst of reports costs one flush to disk instead of one each, and no commit
// ever holds up a connection's thread. Each report's callback runs on that thread once its group
// is committed (or has failed), which is when the relay may acknowledge it. While no report comes
// it reads the ranking again every `refresh_every`, so rows other relays ranked in a shared
// database reach this one's "rank" answers.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "rank_store.h"

namespace relay {

class Metrics;

class GroupCommit {
 public:
  GroupCommit(RankStore& store, Metrics* metrics, std::size_t most_per_group = 256,
              std::chrono::milliseconds refresh_every = std::chrono::seconds(5));
  // Commits what is already waiting, then stops.
  ~GroupCommit();
  GroupCommit(const GroupCommit&) = delete;
  GroupCommit& operator=(const GroupCommit&) = delete;

  void submit(RankReport report, std::function<void(Kept)> done);
  // Groups committed so far (for the operator and the benchmark).
  std::size_t groups() const;

 private:
  void _run();

  RankStore& _store;
  Metrics* _metrics;
  const std::size_t _most;
  const std::chrono::milliseconds _refresh_every;
  mutable std::mutex _m;
  std::condition_variable _cv;
  std::deque<std::pair<RankReport, std::function<void(Kept)>>> _waiting;
  std::size_t _groups = 0;
  bool _stop = false;
  std::thread _thread;  // last: started once everything above exists
};

}  // namespace relay
