/*
 * Runs the built tavro-sim as a child process and checks it from outside, by exit code and stdout
 * alone. sim() hands an argument string to the shell and returns a SimRun, which the tests search
 * as text or parse as JSON. The codes expected are 0 for a run or the help, 1 for a refused race
 * file and 2 for bad arguments. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

namespace {

struct SimRun {
  // -1 stands for a process that did not start or did not exit normally; an exit status is never
  // negative, so it cannot match an expected code.
  int code = -1;
  std::string out;
};

// Runs tavro-sim with the given arguments; stdout only (the usage goes to stderr).
SimRun sim(const std::string& args) {
  // The shell splits args at spaces, so a path with a space in it would arrive as two arguments.
  const std::string cmd = std::string(TAVRO_BIN_DIR) + "/tavro-sim " + args + " 2>/dev/null";
  SimRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(TavroSim, BadArgumentsExitWithCode2) {
  // 9007199254740992 is 2^53, refused alone and as the end of a range; 9223372036854775807 is the
  // largest signed 64-bit value, where adding one overflows.
  for (const char* args :
       {"--route 3", "--route x", "--route", "--seeds 0-4", "--seeds 9-2", "--seeds 1-2-3",
        "--seeds", "--fast", "--jobs 0", "--jobs x", "--jobs 257", "--jobs",
        "--seeds 9007199254740992", "--seeds 9007199254740990-9007199254740992",
        "--seeds 9223372036854775807"}) {
    EXPECT_EQ(sim(args).code, 2) << args;
  }
  EXPECT_EQ(sim("--help").code, 0);
}

TEST(TavroSim, JsonReportsEveryRaceAndASummary) {
  const SimRun r = sim("--route 1 --seeds 4-6 --json");
  ASSERT_EQ(r.code, 0);
  const auto doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  ASSERT_EQ(doc["routes"].size(), 1u);
  const auto& route = doc["routes"][0];
  EXPECT_EQ(route["route"], 1);
  ASSERT_EQ(route["races"].size(), 3u);
  EXPECT_EQ(route["races"][0]["seed"], 4);
  EXPECT_EQ(route["races"][0]["houses"], 22);
  EXPECT_EQ(route["summary"]["races"], 3);
  // stars holds counts of races, so they add up to the three races however many stars each one
  // got.
  int stars = 0;
  for (int n : route["summary"]["stars"]) stars += n;
  EXPECT_EQ(stars, 3);
  EXPECT_GT(route["summary"]["sim_seconds_per_cpu_second"].get<double>(), 0.0);
}

TEST(TavroSim, PlainOutputHasALinePerRaceAndASummary) {
  const SimRun r = sim("--route 0 --seeds 2");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("summary route 0: 1 races"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("       2 "), std::string::npos) << r.out;
}

// The races are shared out over threads; what is printed must not show it. Only the speed figure
// of the summaries differs from run to run.
TEST(TavroSim, AnyNumberOfJobsPrintsTheSameInSeedOrder) {
  const std::regex speed(", [0-9]+ simulated s per CPU s");
  const SimRun one = sim("--seeds 1-40 --jobs 1");
  const SimRun four = sim("--seeds 1-40 --jobs 4");
  ASSERT_EQ(one.code, 0);
  ASSERT_EQ(four.code, 0);
  EXPECT_EQ(std::regex_replace(one.out, speed, ""), std::regex_replace(four.out, speed, ""));
  EXPECT_NE(one.out.find("      40 "), std::string::npos);

  auto races = [](const SimRun& r) {
    auto doc = nlohmann::json::parse(r.out, nullptr, false);
    // Drops the measured speed, the JSON twin of the figure the regex cuts; what is left must be
    // equal value for value.
    for (auto& route : doc["routes"]) route["summary"].erase("sim_seconds_per_cpu_second");
    return doc;
  };
  const SimRun j1 = sim("--route 2 --seeds 5-24 --json --jobs 1");
  const SimRun j3 = sim("--route 2 --seeds 5-24 --json --jobs 3");
  EXPECT_EQ(races(j1), races(j3));
  // Both ends of the range are raced, so index 19 is seed 5 + 19 = 24.
  EXPECT_EQ(races(j3)["routes"][0]["races"][19]["seed"], 24);
}

TEST(TavroSim, EventsLogEveryEventOfEachRaceInStepOrder) {
  const SimRun plain = sim("--route 2 --seeds 5-6 --events");
  ASSERT_EQ(plain.code, 0);
  long last_step = -1;
  int ends = 0;
  size_t at = 0;
  while ((at = plain.out.find("\nevent ", at)) != std::string::npos) {
    const size_t eol = plain.out.find('\n', at + 1);
    const std::string line = plain.out.substr(at + 1, eol - at - 1);
    const auto entry = nlohmann::json::parse(line.substr(line.find('[')), nullptr, false);
    ASSERT_TRUE(entry.is_array() && entry.size() == 2) << line;
    if (entry[1]["k"] == "end") {
      ++ends;
      // The steps start over with the next race, so the order is only checked within one.
      last_step = -1;
    } else {
      EXPECT_GE(entry[0].get<long>(), last_step) << line;
      last_step = entry[0].get<long>();
    }
    // Stays on the newline, not past it: the same newline opens the next match, and skipping it
    // would miss an event line that follows directly.
    at = eol;
  }
  EXPECT_EQ(ends, 2);

  const auto doc = nlohmann::json::parse(sim("--route 2 --seeds 5 --json --events").out);
  const auto& events = doc["routes"][0]["races"][0]["events"];
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()[1]["k"], "end");
  EXPECT_EQ(events.back()[1]["result"]["score"], doc["routes"][0]["races"][0]["score"]);
}

// A saved race is a small file: one that is not (huge, or brackets nested a hundred thousand deep)
// is refused with its reason, never read into a crash.
TEST(TavroSim, VerifyRefusesWhatNoSavedRaceLooksLike) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir());
  // The brackets balance, so this is well-formed JSON and only its depth can get it refused.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"deep.json", deep, "not JSON"},
      {"deep_record.json", R"({"route":0,"seed":1,"record":)" + deep + "}", "not JSON"},
      {"huge.json", R"({"route":0,"seed":1,"pad":")" + std::string(2 << 20, 'x') + "\"}",
       "longer than a saved race"},
      {"empty.json", "", "not JSON"},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / ("tavro_sim_" + std::string(c.name));
    // The temporary stream closes at the end of the statement, so the file is complete before
    // tavro-sim opens it.
    std::ofstream(p, std::ios::binary) << c.text;
    const SimRun r = sim("--verify " + p.string());
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.out, "refused: " + std::string(c.reason) + "\n") << c.name;
    fs::remove(p);
  }
}
