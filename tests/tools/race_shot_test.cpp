// race-shot, run as a user would: bad arguments are refused, and a picture of the results comes
// out as a PNG of the window's size.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int run(const std::string& args) {
  const std::string cmd = std::string(TAVRO_BIN_DIR) + "/race-shot " + args + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RaceShot, BadArgumentsExitWithCode2) {
  for (const char* args :
       {"", "--mode guest --at 1", "--mode local --route 3 --at 1", "--mode local --at -1",
        "--mode local --at 1 --size 10x10", "--mode local --at 1 --seed 0", "--at"})
    EXPECT_EQ(run(args), 2) << args;
}

TEST(RaceShot, ResultsPictureIsAPngOfTheWindowSize) {
  namespace fs = std::filesystem;
  fs::path out = fs::path(::testing::TempDir()) / "race_shot_results.png";
  fs::remove(out);
  ASSERT_EQ(
      run("--mode solo_deliver --route 0 --seed 5 --results --size 640x360 --out " + out.string()),
      0);
  std::ifstream f(out, std::ios::binary);
  unsigned char head[24] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
  auto be32 = [&](int at) {
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  EXPECT_EQ(be32(16), 640);
  EXPECT_EQ(be32(20), 360);
  fs::remove(out);
}

}  // namespace
