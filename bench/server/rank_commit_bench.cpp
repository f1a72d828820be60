// Ranked reports committed per second, with fsync: one transaction per report against the
// writer's groups (reports arriving faster than single commits could take them). The SQLite file
// lives in a folder of its own under $TMPDIR (which must be a disk, not a tmpfs, or the flush
// would be free), removed at exit; the PostgreSQL cases start a durable cluster of their own and
// are skipped without one.
//
//   build/bin/bench_relay_rank_commit --benchmark_min_time=2

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "group_commit.h"
#include "rank_store.h"
#include "support/postgres_cluster.h"

namespace {

using relay::Kept;
using relay::RankReport;
using relay::RankStore;

// One store per engine for the whole run: a fresh SQLite file, or a database in a cluster that
// stops when the program ends.
std::unique_ptr<RankStore> open_store(bool postgres, std::string& why) {
  if (!postgres) {
    // In the temporary folder ($TMPDIR: point it at a disk, not a tmpfs, for fsync to mean
    // anything), never in the folder the bench was started from.
    struct Folder {
      std::filesystem::path path = std::filesystem::temp_directory_path() /
                                   ("tavro-bench-rank-" + std::to_string(::getpid()));
      Folder() { std::filesystem::create_directories(path); }
      ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    };
    static const Folder dir;
    const std::string file = (dir.path / "rank-commit.db").string();
    for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file + ext);
    return RankStore::open(file, why);
  }
  static std::unique_ptr<relay::testing::PostgresCluster> cluster;
  static int databases = 0;
  if (why = relay::testing::PostgresCluster::missing(); !why.empty()) return nullptr;
  if (!cluster) {
    cluster = std::make_unique<relay::testing::PostgresCluster>();
    if (!cluster->start(why, true)) return nullptr;
  }
  const std::string db = "bench" + std::to_string(++databases);
  if (!cluster->create(db)) return (why = "createdb failed", nullptr);
  return RankStore::open(cluster->url(db), why);
}

RankReport report(std::int64_t n) {
  return {static_cast<int>(n % RankStore::ROUTES),
          "Ana & Bia",
          3,
          static_cast<int>(n % 5000),
          "online",
          "id-" + std::to_string(n),
          std::string(600, 'A')};
}

void BM_OneCommitPerReport(benchmark::State& state) {
  std::string why;
  auto store = open_store(state.range(0) == 1, why);
  if (!store) return state.SkipWithError(why.c_str());
  std::int64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store->add({report(n++)}));
  state.SetItemsProcessed(n);
}

// `range(1)` reports handed to the writer at once, then waited for: how fast it drains a burst.
void BM_GroupCommit(benchmark::State& state) {
  std::string why;
  auto store = open_store(state.range(0) == 1, why);
  if (!store) return state.SkipWithError(why.c_str());
  relay::GroupCommit writer(*store, nullptr);
  const std::int64_t burst = state.range(1);
  std::int64_t n = 0;
  for (auto _ : state) {
    std::atomic<std::int64_t> left{burst};
    for (std::int64_t i = 0; i < burst; ++i)
      writer.submit(report(n++), [&left](Kept) { left.fetch_sub(1, std::memory_order_release); });
    while (left.load(std::memory_order_acquire) > 0) std::this_thread::yield();
  }
  state.SetItemsProcessed(n);
  state.counters["groups"] = static_cast<double>(writer.groups());
}

}  // namespace

// range(0): 0 SQLite, 1 PostgreSQL.
BENCHMARK(BM_OneCommitPerReport)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupCommit)
    ->Args({0, 64})
    ->Args({0, 512})
    ->Args({1, 64})
    ->Args({1, 512})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
