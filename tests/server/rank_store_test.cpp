// The ranking's contract, held by both engines alike: the same cases run on an SQLite file and on
// a PostgreSQL cluster the test starts for itself. Then the writer that commits reports in groups.

#include "rank_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "group_commit.h"
#include "room_store.h"
#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "support/postgres_cluster.h"

namespace relay {
namespace {

using testing::PostgresCluster;

enum class Engine { Sqlite, Postgres };

std::string named(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

class RankStoreContract : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::Sqlite) {
      const auto file = std::filesystem::temp_directory_path() /
                        ("rank_store_" + std::to_string(::getpid()) + ".db");
      _where = file.string();
      _files = {_where, _where + "-wal", _where + "-shm"};
      for (const auto& f : _files) std::filesystem::remove(f);
    } else {
      if (const std::string why = PostgresCluster::missing(); !why.empty())
        GTEST_SKIP() << "no PostgreSQL here: " << why;
      _pg = std::make_unique<PostgresCluster>();
      std::string why;
      ASSERT_TRUE(_pg->start(why)) << why;
      ASSERT_TRUE(_pg->create("ranking"));
      _where = _pg->url("ranking");
    }
  }
  void TearDown() override {
    for (const auto& f : _files) std::filesystem::remove(f);
  }

  std::unique_ptr<RankStore> open() {
    std::string error;
    auto store = RankStore::open(_where, error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  static RankReport report(int route, const std::string& team, int score, int stars,
                           const std::string& id = {}) {
    return {route, team, stars, score, "online", id, "rec-" + team};
  }

 private:
  std::string _where;
  std::vector<std::string> _files;
  std::unique_ptr<PostgresCluster> _pg;
};

TEST_P(RankStoreContract, KeepsTheBestRowsOfEachRouteInOrderAcrossARestart) {
  auto store = open();
  ASSERT_TRUE(store);
  std::vector<RankReport> group;
  // 25 rows on route 0 (scores 0..24, one tie of score and stars), 2 on route 2.
  for (int i = 0; i < 24; ++i) group.push_back(report(0, named("t", i), i * 10, i % 3));
  group.push_back(report(0, "tie-later", 230, 2));  // same as t23: after it, reported later
  group.push_back(report(2, "low", 5, 3));
  group.push_back(report(2, "high", 5, 4));  // same score, more stars: first
  for (Kept k : store->add(group)) EXPECT_EQ(k, Kept::Ranked);

  auto check = [](RankStore& s) {
    const auto top = s.top();
    ASSERT_EQ(top[0].size(), RankStore::KEEP);
    EXPECT_EQ(top[0][0].team, "t23");
    EXPECT_EQ(top[0][1].team, "tie-later");
    EXPECT_EQ(top[0][2].team, "t22");
    EXPECT_EQ(top[0].back().score, 50);  // t0..t4 fell out
    for (std::size_t i = 1; i < top[0].size(); ++i) EXPECT_GE(top[0][i - 1].score, top[0][i].score);
    ASSERT_EQ(top[2].size(), 2u);
    EXPECT_EQ(top[2][0].team, "high");
    EXPECT_TRUE(top[1].empty());
    // The rows themselves, with their records; nothing beyond the kept ones.
    const auto rows = s.rows(0);
    ASSERT_EQ(rows.size(), RankStore::KEEP);
    EXPECT_EQ(rows[0].team, "t23");
    EXPECT_EQ(rows[0].record, "rec-t23");
    EXPECT_EQ(rows[0].mode, "online");
    EXPECT_EQ(rows[0].stars, 23 % 3);
    // Each kept row can be watched by its id, with the record it was ranked with.
    ASSERT_GT(top[0][0].id, 0);
    const auto run = s.run(top[0][0].id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->row.team, "t23");
    EXPECT_EQ(run->record, "rec-t23");
    EXPECT_NE(top[2][0].id, top[0][0].id);
    EXPECT_FALSE(s.run(0));
  };
  check(*store);
  store.reset();
  auto again = open();
  ASSERT_TRUE(again);
  check(*again);
  // A later report that ties the best goes below it.
  EXPECT_TRUE(again->add(0, "newest", 2, 230, "solo_pilot", "", ""));
  EXPECT_EQ(again->top()[0][2].team, "newest");
}

TEST_P(RankStoreContract, ARankedReportIdIsRankedOnceWhereverItComesAgain) {
  auto store = open();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->has_report("a"));
  // In one group, the same id twice; a report without an id is never taken for another.
  const auto kept = store->add({report(1, "first", 100, 1, "a"), report(1, "twin", 100, 1, "a"),
                                report(1, "anon", 50, 1), report(1, "anon", 50, 1)});
  EXPECT_EQ(kept, (std::vector<Kept>{Kept::Ranked, Kept::Again, Kept::Ranked, Kept::Ranked}));
  EXPECT_TRUE(store->has_report("a"));
  // In a later group, and from a store opened again.
  EXPECT_EQ(store->add({report(1, "later", 900, 3, "a")})[0], Kept::Again);
  store.reset();
  auto again = open();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->has_report("a"));
  EXPECT_EQ(again->add({report(1, "after restart", 900, 3, "a")})[0], Kept::Again);
  const auto top = again->top()[1];
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].team, "first");
}

TEST_P(RankStoreContract, AReportForNoRouteFailsAloneInItsGroup) {
  auto store = open();
  ASSERT_TRUE(store);
  const auto kept = store->add({report(-1, "below", 1, 1, "x"), report(0, "fine", 1, 1, "y"),
                                report(RankStore::ROUTES, "above", 1, 1, "z")});
  EXPECT_EQ(kept, (std::vector<Kept>{Kept::Failed, Kept::Ranked, Kept::Failed}));
  EXPECT_FALSE(store->has_report("x"));
  EXPECT_EQ(store->top()[0].size(), 1u);
}

// Two relays on one database: the second sees what the first ranked, ids included, and each
// trims the route for both.
TEST_P(RankStoreContract, TwoStoresOnOneDatabaseShareTheRanking) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a && b);
  std::vector<RankReport> group;
  for (int i = 0; i < 15; ++i) group.push_back(report(2, named("a", i), 100 + i, 1));
  group.push_back(report(2, "a-id", 1, 1, "shared"));
  a->add(group);
  EXPECT_EQ(b->add({report(2, "b-again", 5000, 3, "shared")})[0], Kept::Again);
  group.clear();
  for (int i = 0; i < 10; ++i) group.push_back(report(2, named("b", i), 200 + i, 1));
  b->add(group);
  const auto top = b->top()[2];
  ASSERT_EQ(top.size(), RankStore::KEEP);
  EXPECT_EQ(top[0].team, "b9");
  EXPECT_EQ(b->rows(2).size(), RankStore::KEEP);
  auto c = open();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->has_report("shared"));
  EXPECT_EQ(c->top()[2].back().team, "a5");
  // The first store hears of the second's rows when it reads the ranking again.
  EXPECT_EQ(a->top()[2][0].team, "a14");
  ASSERT_TRUE(a->refresh());
  EXPECT_EQ(a->top()[2][0].team, "b9");
}

// Each report names its race by its seed, claimed in the commit that ranks it: the race is ranked
// once, whichever report brings it, and a report its race refused leaves no trace of its id.
TEST_P(RankStoreContract, ARaceIsRankedOnceWhicheverReportBringsIt) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a && b);
  auto race = [](const std::string& team, const std::string& id, tavro::protocol::Seed seed) {
    RankReport r = report(0, team, 700, 2, id);
    r.seed = seed;
    return r;
  };
  constexpr tavro::protocol::Seed S = (tavro::protocol::Seed{1} << 52) + 3;
  // In one group: the race, and a copy of it under another team.
  EXPECT_EQ(a->add({race("Ana & Bia", "a", S), race("Caio & Duda", "b", S)}),
            (std::vector<Kept>{Kept::Ranked, Kept::Used}));
  EXPECT_FALSE(a->has_report("b"));
  // Again later, from the other relay on the database, with an id or without one; the first
  // report coming again is only known again.
  EXPECT_EQ(b->add({race("Eva & Fabi", "c", S), race("Gil & Hugo", "", S), race("x", "a", S)}),
            (std::vector<Kept>{Kept::Used, Kept::Used, Kept::Again}));
  // The id a copy brought is free for a race of its own.
  EXPECT_EQ(b->add({race("Caio & Duda", "b", S + 1)})[0], Kept::Ranked);
  ASSERT_TRUE(b->refresh());
  const auto top = b->top()[0];
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].team, "Ana & Bia");
  EXPECT_EQ(top[1].team, "Caio & Duda");
}

// Rows ranked before races were claimed have their races claimed when a store opens: their
// records are what anyone can watch, and so copy.
TEST_P(RankStoreContract, RowsRankedBeforeRacesWereClaimedAreClaimedAtStart) {
  constexpr tavro::protocol::Seed OLD_SEED = 424242;
  tavro::BotRace bots(1, OLD_SEED, 2.0);
  const tavro::RaceResult res = bots.run();
  RankReport old{1,
                 "Ana & Bia",
                 res.stars,
                 res.score,
                 "online",
                 "old",
                 tavro::record_to_text(bots.sim().record)};
  {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->add({old})[0], Kept::Ranked);  // claims nothing: seed 0
  }
  auto store = open();
  ASSERT_TRUE(store);
  RankReport copy = old;
  copy.team = "Caio & Duda";
  copy.report_id = "copy";
  copy.seed = OLD_SEED;
  EXPECT_EQ(store->add({copy})[0], Kept::Used);
  EXPECT_EQ(store->top()[1].size(), 1u);
}

// Blocks of seed issue numbers: two relays on one database, and a store opened again, never
// get the same one.
TEST_P(RankStoreContract, SeedBlocksAreNeverReservedTwice) {
  std::set<std::int64_t> blocks;
  int drawn = 0;
  for (int round = 0; round < 2; ++round) {
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 5; ++i) {
      for (RankStore* s : {a.get(), b.get()}) {
        const auto block = s->reserve_seed_block();
        ASSERT_TRUE(block);
        EXPECT_GE(*block, 1);
        blocks.insert(*block);
        ++drawn;
      }
    }
  }
  EXPECT_EQ(blocks.size(), static_cast<std::size_t>(drawn));
}

INSTANTIATE_TEST_SUITE_P(Engines, RankStoreContract,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), [](const auto& info) {
                           return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

// The writer: reports from many threads are committed, each callback only once its row can be
// read back, and what is waiting when the writer goes is committed too.
// Relays started together on a file that is not there yet (a fresh install started by a script):
// each makes the schema or finds it made, none gives up on a lock another holds for a moment.
TEST(SqliteStores, RelaysStartingTogetherOnANewFileAllOpenIt) {
  constexpr int RELAYS = 4;
  for (int round = 0; round < 8; ++round) {
    const auto file =
        std::filesystem::temp_directory_path() /
        ("together_" + std::to_string(::getpid()) + "_" + std::to_string(round) + ".db");
    const std::string path = file.string();
    std::atomic<int> ready{0};
    std::vector<std::string> errors(RELAYS);
    std::vector<std::thread> relays;
    for (int i = 0; i < RELAYS; ++i)
      relays.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < RELAYS) std::this_thread::yield();
        std::string error;
        auto rooms = SqliteRoomStore::open(path, error);
        auto ranking = rooms ? open_sqlite_rank_store(path, error) : nullptr;
        if (!rooms || !ranking) errors[i] = error.empty() ? "failed" : error;
      });
    for (auto& t : relays) t.join();
    for (const auto& e : errors) EXPECT_EQ(e, "") << "round " << round;
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end);
  }
}

TEST(GroupCommit, AcknowledgesEachReportOnlyAfterItsCommitAndDrainsOnStop) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("group_commit_" + std::to_string(::getpid()) + ".db");
  std::string error;
  auto store = RankStore::open(file.string(), error);
  ASSERT_TRUE(store) << error;
  std::atomic<int> acked{0}, unseen{0};
  {
    GroupCommit writer(*store, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          const std::string id = std::to_string(t) + "-" + std::to_string(i);
          writer.submit({i % RankStore::ROUTES, "team", 1, i, "online", id, ""}, [&, id](Kept k) {
            if (k != Kept::Ranked || !store->has_report(id)) ++unseen;
            ++acked;
          });
        }
      });
    }
    for (auto& th : threads) th.join();
    // The writer is destroyed with reports still waiting.
  }
  EXPECT_EQ(acked, 200);
  EXPECT_EQ(unseen, 0);
  store.reset();
  for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
}

// An idle writer reads the ranking again now and then, so what another relay ranked in the same
// database shows in this one's answers.
TEST(GroupCommit, AnIdleWriterPicksUpWhatAnotherRelayRanked) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("group_refresh_" + std::to_string(::getpid()) + ".db");
  std::string error;
  auto mine = RankStore::open(file.string(), error);
  auto theirs = RankStore::open(file.string(), error);
  ASSERT_TRUE(mine && theirs) << error;
  {
    GroupCommit writer(*mine, nullptr, 16, std::chrono::milliseconds(20));
    ASSERT_TRUE(theirs->add(1, "elsewhere", 2, 900, "online"));
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      seen = !mine->top()[1].empty() && mine->top()[1][0].team == "elsewhere";
    }
    EXPECT_TRUE(seen);
  }
  mine.reset();
  theirs.reset();
  for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + ext);
}

}  // namespace
}  // namespace relay
