// The game program playing itself, headless: a short solo race that leaves its screenshots and
// quits cleanly, the guided first race played through, and an online race between two copies of
// the program meeting on a relay.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/relay_harness.h"

namespace tavro {
namespace {

using relay::testing::RelayHarness;
using relay::testing::TempDir;

const std::string GAME = std::string(TAVRO_BIN_DIR) + "/zuzida-tavro";

// The environment of one headless run: its own home (settings), its own shot folder.
std::string env_of(const TempDir& dir, const std::string& who, const std::string& server,
                   const std::string& extra) {
  const std::string home = dir.file(who + "_home");
  std::filesystem::create_directories(home);
  return "env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" + home + " XDG_DATA_HOME=" + home +
         " TAVRO_SERVER=" + server + " TAVRO_AUTOTEST=1" +
         " TAVRO_SHOTS=" + dir.file(who + "_shots") + " " + extra + " ";
}

int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool is_png(const std::string& path) {
  const std::string head = read_file(path).substr(0, 8);
  return head == "\x89PNG\r\n\x1a\n";
}

TEST(AutoplayProgram, SoloRaceShotsAndACleanExit) {
  TempDir dir;
  // No server listens there: the race needs none.
  const std::string cmd = env_of(dir, "solo", "ws://127.0.0.1:9/ws",
                                 "TAVRO_SHOT_EVERY=1.5 TAVRO_TEST_SECS=6 TAVRO_LOG_EVENTS=1") +
                          GAME + " > " + dir.file("out.txt") + " 2>&1";
  ASSERT_EQ(exit_code(std::system(cmd.c_str())), 0) << read_file(dir.file("out.txt"));
  const std::string out = read_file(dir.file("out.txt"));
  for (const char* shot : {"000.png", "001.png", "002.png", "003.png"}) {
    const std::string path = dir.file("solo_shots") + "/" + shot;
    EXPECT_TRUE(is_png(path)) << path;
  }
  // The fourth shot is due at 5.5 s; a slow frame on a busy machine may push it a frame later.
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\[autotest\] shot 3 t=5\.[5-9] t=)"))) << out;
  EXPECT_NE(out.find("[autotest] shot 0 t=1.0  net="), std::string::npos) << out;
}

TEST(AutoplayProgram, TheGuidedRaceIsPlayedThroughToItsEnd) {
  // Every step in order: each waits, the first chimney once takes a gift on the road and waits
  // again, and the lesson ends on its own card, with no results and nothing for the ranking.
  TempDir dir;
  const std::string cmd = env_of(dir, "lesson", "ws://127.0.0.1:9/ws",
                                 "TAVRO_MODE=lesson TAVRO_SHOT_EVERY=100 TAVRO_TEST_SECS=120") +
                          GAME + " > " + dir.file("out.txt") + " 2>&1";
  ASSERT_EQ(exit_code(std::system(cmd.c_str())), 0) << read_file(dir.file("out.txt"));
  const std::string out = read_file(dir.file("out.txt"));
  std::size_t at = 0;
  for (const char* line :
       {"[autotest] race local", "[autotest] lesson steer waiting=1 again=0",
        "[autotest] lesson deliver waiting=1 again=0",
        "[autotest] lesson deliver waiting=1 again=1", "[autotest] lesson smoke waiting=1 again=0",
        "[autotest] lesson goblin waiting=1 again=0", "[autotest] lesson finish waiting=0 again=0",
        "[autotest] lesson done waiting=0 again=0"}) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << out;
  }
  EXPECT_EQ(out.find("[autotest] results"), std::string::npos) << out;
  EXPECT_EQ(out.find("lesson steer waiting=1 again=1"), std::string::npos) << out;
}

TEST(AutoplayProgram, TwoCopiesRaceOnlineThroughARelay) {
  RelayHarness relay;
  ASSERT_TRUE(relay.ok);
  TempDir dir;
  const std::string host_cmd =
      env_of(dir, "host", relay.url(),
             "TAVRO_MODE=online_create TAVRO_NAME=Ana TAVRO_SHOT_EVERY=4 TAVRO_TEST_SECS=17") +
      GAME + " 2>&1";
  FILE* host = ::popen(host_cmd.c_str(), "r");
  ASSERT_NE(host, nullptr);
  std::string host_out, code;
  char line[512];
  while (code.empty() && std::fgets(line, sizeof line, host)) {
    host_out += line;
    const std::string l = line;
    if (l.rfind("[autotest] ROOM ", 0) == 0) code = l.substr(16, 4);
  }
  ASSERT_EQ(code.size(), 4u) << host_out;

  const std::string guest_cmd =
      env_of(dir, "guest", relay.url(),
             "TAVRO_MODE=online_join TAVRO_CODE=" + code +
                 " TAVRO_NAME=Bia TAVRO_SHOT_EVERY=4 TAVRO_TEST_SECS=12") +
      GAME + " > " + dir.file("guest.txt") + " 2>&1";
  const int guest_rc = exit_code(std::system(guest_cmd.c_str()));
  while (std::fgets(line, sizeof line, host)) host_out += line;
  const int host_rc = exit_code(::pclose(host));
  const std::string guest_out = read_file(dir.file("guest.txt"));
  EXPECT_EQ(guest_rc, 0) << guest_out;
  EXPECT_EQ(host_rc, 0) << host_out;

  // Both devices ran the same race: the host's clock moved, and the guest mirrored it.
  auto race_time_of_last_shot = [](const std::string& out) {
    const auto at = out.rfind(" t=", out.find(" x=", out.rfind("[autotest] shot ")));
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 3);
  };
  EXPECT_GT(race_time_of_last_shot(host_out), 2.0) << host_out;
  EXPECT_GT(race_time_of_last_shot(guest_out), 2.0) << guest_out;
  EXPECT_NE(guest_out.find("net=online"), std::string::npos) << guest_out;
  EXPECT_TRUE(is_png(dir.file("guest_shots") + "/002.png"));
}

}  // namespace
}  // namespace tavro
