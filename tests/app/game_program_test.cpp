// The game program's command line: help, a headless screenshot of the main menu, and a clear
// refusal (exit 2) of anything else; a folder of game files that lacks one stops it (exit 1)
// before anything is drawn. Runs the built program with its own home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/shell_fixture.h"

namespace {

// The program's exit status; its standard error goes to `err_file` when one is given.
int run(const std::string& args, const std::filesystem::path& home, const std::string& env = "",
        const std::filesystem::path& err_file = "/dev/null") {
  const std::string cmd =
      env + " HOME='" + home.string() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVRO_SERVER=ws://127.0.0.1:9/ws '" +
      std::string(TAVRO_BIN_DIR) + "/zuzida-tavro' " + args + " >/dev/null 2>'" +
      err_file.string() + "'";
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

TEST(GameProgram, AMissingGameFileStopsItWithItsNameAndNoPicture) {
  namespace fs = std::filesystem;
  const auto home = shell_test::fresh_dir("prog-assets");
  const fs::path files = home / "files";
  fs::copy(fs::path(TAVRO_SOURCE_DIR) / "assets", files, fs::copy_options::recursive);
  const std::string env = "TAVRO_ASSETS='" + files.string() + "'";
  const auto png = home / "menu.png";
  EXPECT_EQ(run("--screenshot '" + png.string() + "'", home, env), 0) << "the override is used";
  ASSERT_TRUE(fs::exists(png));
  fs::remove(png);

  for (const char* rel : {"fonts/LilitaOne.ttf", "ui/menu_bg.webp", "sprites/house2.png"}) {
    SCOPED_TRACE(rel);
    fs::rename(files / rel, home / "aside");
    const auto err = home / "stderr.txt";
    EXPECT_EQ(run("--screenshot '" + png.string() + "'", home, env, err), 1);
    EXPECT_FALSE(fs::exists(png)) << "no picture of a broken game";
    std::stringstream said;
    said << std::ifstream(err).rdbuf();
    EXPECT_NE(said.str().find(rel), std::string::npos) << said.str();
    EXPECT_EQ(said.str().find("saved"), std::string::npos) << said.str();
    fs::rename(home / "aside", files / rel);
  }
  EXPECT_EQ(run("--help", home, "TAVRO_ASSETS=/nonexistent/tavro"), 0) << "help needs no files";
  EXPECT_EQ(run("--screenshot '" + png.string() + "'", home, "TAVRO_ASSETS=/nonexistent/tavro"), 1)
      << "a wrong override is an error, never skipped";
  fs::remove_all(home);
}

}  // namespace
