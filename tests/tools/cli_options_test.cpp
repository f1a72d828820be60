// The tools' option table: what it fills, and every way a command line is refused.
#include "cli_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses a space-separated command line into `m` and `aim` as race-shot and world-shot read it.
bool read(const std::string& line, cli::RaceMoment& m, bool& aim) {
  std::vector<std::string> words{"tool"};
  std::istringstream in(line);
  // Splitting on spaces can never give an empty word, so '' stands for one: "--out ''" becomes the
  // two arguments "--out" and "".
  for (std::string w; in >> w;) words.push_back(w == "''" ? "" : w);
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, so they are taken only once it has stopped
  // growing; a later push_back could move the strings.
  for (auto& w : words) argv.push_back(w.data());
  cli::Options o;
  cli::race_moment_options(o, m);
  o.flag("--aim", aim);
  return o.parse(int(argv.size()), argv.data());
}

TEST(CliOptions, FillsEveryValueAndFlag) {
  cli::RaceMoment m;
  bool aim = false;
  ASSERT_TRUE(read("--route 2 --seed 99 --at 12.5 --size 640x360 --out a.png --aim", m, aim));
  EXPECT_EQ(m.route, 2);
  EXPECT_EQ(m.seed, 99);
  // 12.5 has an exact binary form, so plain equality holds.
  EXPECT_EQ(m.at, 12.5);
  EXPECT_EQ(m.w, 640);
  EXPECT_EQ(m.h, 360);
  EXPECT_EQ(m.out, "a.png");
  EXPECT_TRUE(aim);
}

TEST(CliOptions, RefusesUnknownOptionsAndMissingOrBadValues) {
  // 1e400 is a well-formed number but beyond a double's range (about 1.8e308), and "yes" follows a
  // flag, which takes no value.
  for (const char* line : {"--colour red", "--seed", "--route 3", "--seed 0", "--at 1e400",
                           "--size 10x10", "--out ''", "--aim yes"}) {
    cli::RaceMoment m;
    bool aim = false;
    EXPECT_FALSE(read(line, m, aim)) << line;
  }
}

TEST(CliOptions, AValueReaderDecidesWhatItTakes) {
  std::string mode = "local";
  char tool[] = "t", opt[] = "--mode", bad[] = "guest", good[] = "host";
  char* with_bad[] = {tool, opt, bad};
  char* with_good[] = {tool, opt, good};
  cli::Options o;
  o.value("--mode", [&mode](const char* v) {
    const bool ok = std::string(v) == "local" || std::string(v) == "host";
    // Written only once accepted, so the refused "guest" leaves "local" in place.
    if (ok) mode = v;
    return ok;
  });
  EXPECT_FALSE(o.parse(3, with_bad));
  EXPECT_EQ(mode, "local");
  // The same table parses again after a refusal.
  EXPECT_TRUE(o.parse(3, with_good));
  EXPECT_EQ(mode, "host");
  EXPECT_TRUE(o.given("--mode"));
  cli::Options needs;
  int route = 0;
  needs.integer("--route", 0, 2, route).required();
  char* alone[] = {tool};
  EXPECT_FALSE(needs.parse(1, alone)) << "a required option is missing";
}

}  // namespace
