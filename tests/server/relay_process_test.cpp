// The tavro-relay program as an operator runs it: its command line, its stop on SIGTERM, and a
// ranking that survives the process being killed outright.

#include "support/relay_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rules/bot_race.h"
#include "rules/race_record.h"
#include "support/quick_race.h"
#include "support/relay_harness.h"

namespace relay {
namespace {

using nlohmann::json;
using testing::RelayProcess;

TEST(RelayProcess, BadArgumentsExitWithCode2AndSayWhy) {
  // Covers a port out of range, values that are not numbers, missing, negative, empty or zero, an
  // unknown flag, a certificate given without a key, and a stray word.
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "99999"}, {"--port", "x"}, {"--port"},      {"--frobnicate"}, {"--tls-cert", "c"},
      {"--grace", "-1"},   {"--bind", ""},  {"--idle", "0"}, {"extra"},
  };
  for (const auto& args : cases) {
    RelayProcess p(args);
    std::string err = p.all_stderr();
    EXPECT_EQ(p.wait(), 2) << args[0];
    EXPECT_NE(err.find("tavro-relay: "), std::string::npos) << args[0];
    EXPECT_NE(err.find("usage"), std::string::npos) << args[0];
  }
  // Asking for help is not an error, so the usage text comes with status 0 instead of 2.
  RelayProcess help({"--help"});
  EXPECT_NE(help.line().find("usage"), std::string::npos);
  EXPECT_EQ(help.wait(), 0);
}

TEST(RelayProcess, UnusableAddressIsAStartFailure) {
  // 256 is too large for an IPv4 octet. The address gets past the command line and fails only at
  // start, hence status 1 and not the 2 of a bad argument.
  RelayProcess p({"--bind", "256.1.1.1", "--port", "0", "--db", ":memory:"});
  EXPECT_NE(p.all_stderr().find("invalid bind address"), std::string::npos);
  EXPECT_EQ(p.wait(), 1);
}

TEST(RelayProcess, StopsCleanlyOnSigtermAndLogsNoToken) {
  testing::TempDir dir;
  RelayProcess p({"--port", "0", "--db", dir.file("r.db")});
  unsigned short port = p.port();
  ASSERT_NE(port, 0);
  std::string token;
  {
    testing::WsClient a;
    ASSERT_TRUE(a.connect(port));
    // Kept outside the client's block so the finished log can be searched for it.
    token = a.hello("Ana")["token"];
    a.send(json{{"t", "create"}});
    a.fence();
  }
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 0);
  std::string log = p.all_stderr();
  EXPECT_NE(log.find("created"), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
}

TEST(RelayProcess, ReportedScoresSurviveSigkill) {
  testing::TempDir dir;
  const std::string db = dir.file("rank.db");
  // Outlives the first relay because the same race is run again at the end to work out the
  // expected row.
  long long seed = 0;
  {
    RelayProcess p({"--port", "0", "--db", db, "--quiet"});
    unsigned short port = p.port();
    ASSERT_NE(port, 0);
    testing::WsClient a;
    ASSERT_TRUE(a.connect(port));
    a.hello("Ana");
    a.send(json{{"t", "seed"}});
    // The relay hands out the seed, and the race, the report and the later check all use it.
    seed = a.recv_type("seed")["seed"];
    tavro::BotRace race(1, seed, tavro::testing::QUICK_RACE_S);
    // The race is actually played by the bot, so the score, stars and record sent below agree with
    // one another.
    const tavro::RaceResult res = race.run();
    a.send(json{{"t", "score"},
                {"route", 1},
                {"score", res.score},
                {"stars", res.stars},
                {"team", "Ana & Redi-riv"},
                {"mode", "solo_pilot"},
                {"seed", seed},
                {"record", tavro::record_to_text(race.sim().record)}});
    // The row in a reply means the report was replayed and committed.
    ASSERT_EQ(a.rank_until(1, 1).size(), 1u);
    // SIGKILL cannot be caught, so no shutdown code gets a chance to save anything; the row must
    // already be in the database file.
    p.signal(SIGKILL);
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(p.wait(), 128 + SIGKILL);
  }
  // A new process on the same database file, so the row can only have come from disk.
  RelayProcess p({"--port", "0", "--db", db, "--quiet"});
  unsigned short port = p.port();
  ASSERT_NE(port, 0);
  testing::WsClient b;
  ASSERT_TRUE(b.connect(port));
  b.hello("Bia");
  b.send(json{{"t", "rank"}});
  // Rankings are keyed by route number written as text, so "1" is the route raced above.
  json rows = b.recv_type("rank")["data"]["1"];
  ASSERT_EQ(rows.size(), 1u);
  // The same route, seed and length give the same race, so the expected stars and score are
  // computed afresh instead of being carried over.
  const tavro::RaceResult res = tavro::BotRace(1, seed, tavro::testing::QUICK_RACE_S).run();
  EXPECT_EQ(
      rows[0],
      json({{"team", "Ana & Redi-riv"}, {"stars", res.stars}, {"score", res.score}, {"id", 1}}));
}

}  // namespace
}  // namespace relay
