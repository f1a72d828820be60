// The game program's command line: help, a headless screenshot of the main menu, and a clear
// refusal (exit 2) of anything else. Runs the built program with its own home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/shell_fixture.h"

namespace {

int run(const std::string& args, const std::filesystem::path& home) {
  const std::string cmd =
      "HOME='" + home.string() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVRO_SERVER=ws://127.0.0.1:9/ws '" +
      std::string(TAVRO_BIN_DIR) + "/zuzida-tavro' " + args + " >/dev/null 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(GameProgram, ScreenshotsTheMenuHeadlessAndRefusesUnknownArguments) {
  const auto home = shell_test::fresh_dir("prog");
  const auto png = home / "menu.png";
  EXPECT_EQ(run("--help", home), 0);
  EXPECT_EQ(run("--screenshot '" + png.string() + "'", home), 0);
  ASSERT_TRUE(std::filesystem::exists(png));
  EXPECT_GT(std::filesystem::file_size(png), 10000u) << "a real picture, not an empty file";
  EXPECT_EQ(run("--fullscreen", home), 2);
  EXPECT_EQ(run("--screenshot", home), 2) << "the file name is missing";
  EXPECT_FALSE(std::filesystem::exists(home / ".local/share/zuzida-tavro/settings.cfg"))
      << "looking is not saving";
  std::filesystem::remove_all(home);
}

}  // namespace
