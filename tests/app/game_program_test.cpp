// The game program's command line: help, a headless screenshot of the main menu, and a clear
// refusal (exit 2) of anything else; a folder of game files that lacks one stops it (exit 1)
// before anything is drawn. Runs the built program with its own home folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/shell_fixture.h"

namespace {

// The program's exit status; its standard error goes to `err_file` when one is given.
int run(const std::string& args, const std::filesystem::path& home, const std::string& env = "",
        const std::filesystem::path& err_file = "/dev/null") {
  // The shell applies assignments from left to right, so a HOME passed in `env` would lose to this
  // one. Paths stand in single quotes, and a path that itself contains one would break the
  // command.
  const std::string cmd =
      env + " HOME='" + home.string() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVRO_SERVER=ws://127.0.0.1:9/ws '" +
      std::string(TAVRO_BIN_DIR) + "/zuzida-tavro' " + args + " >/dev/null 2>'" +
      err_file.string() + "'";
  const int st = std::system(cmd.c_str());
  // A shell that did not exit normally gives -1, which matches none of the codes the tests expect.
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
  // The test works on a copy of the assets, since it moves files away below and the source tree
  // must stay whole. The first run, with the copy complete, shows that the failures after it come
  // from the missing file and not from the override.
  const fs::path files = home / "files";
  fs::copy(fs::path(TAVRO_SOURCE_DIR) / "assets", files, fs::copy_options::recursive);
  const std::string env = "TAVRO_ASSETS='" + files.string() + "'";
  const auto png = home / "menu.png";
  EXPECT_EQ(run("--screenshot '" + png.string() + "'", home, env), 0) << "the override is used";
  ASSERT_TRUE(fs::exists(png));
  // Without this the picture of the good run would still be there, and the check below that no
  // picture was made would fail.
  fs::remove(png);

  for (const char* rel : {"fonts/LilitaOne.ttf", "ui/menu_bg.webp", "sprites/house2.png"}) {
    SCOPED_TRACE(rel);
    // The file is moved within `home` and moved back at the end of the pass, so exactly one file
    // is missing at a time and the name searched for in the error can only be that one.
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

struct Outcome {
  int status = -1;
  std::string err;  // standard error
};

// Runs the game from `cwd` with `env` before it in the shell, through `wrap` (a command that
// takes the rest of the line as its own, such as a namespace that mounts a folder read-only).
Outcome run_in(const std::filesystem::path& cwd, const std::string& env, const std::string& args,
               const std::string& wrap = "") {
  const auto err = cwd / "stderr.txt";
  // The assignments go through `env` because `wrap` hands them on as plain words: a shell accepts
  // NAME=value before a command it parses itself, but would try to run such a word arriving
  // through "$@". HOME is not set here, so callers put it in `env`.
  const std::string cmd = "cd '" + cwd.string() + "' && " + wrap +
                          " env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                          "TAVRO_SERVER=ws://127.0.0.1:9/ws " +
                          env + " '" + std::string(TAVRO_BIN_DIR) + "/zuzida-tavro' " + args +
                          " >/dev/null 2>'" + err.string() + "'";
  const int st = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(err);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

TEST(GameProgram, WithoutAWritableDataFolderItStartsAndSaysSoOnce) {
  const auto home = shell_test::fresh_dir("ro");
  std::ofstream(home / "a-file") << "in the way";
  // The game's own folder already exists inside the one made read-only, so this case gets past
  // creating folders and fails at writing, while the other case cannot even create one beneath a
  // plain file.
  std::filesystem::create_directories(home / "ro/zuzida-tavro");
  // A read-only folder needs a mount of its own: as root, permission bits would not stop a write.
  const std::string ro =
      "unshare -rm sh -c 'mount --bind \"$0\" \"$0\" && mount -o "
      "remount,ro,bind \"$0\" && exec \"$@\"' '" +
      (home / "ro").string() + "'";
  // After the script, sh takes the first word as $0, the folder, and the rest as "$@", the command
  // to run. The folder is bound onto itself first because a remount needs a mount point, and the
  // mount ends with its namespace. Running `true` tries this alone, so a system that forbids it is
  // not mistaken for a failing game.
  ASSERT_EQ(std::system((ro + " true").c_str()), 0)
      << "this system cannot mount a folder read-only";
  struct Case {
    const char* what;
    std::string env, wrap;
  };
  const Case cases[] = {
      {"a file where the folder should be", "XDG_DATA_HOME='" + (home / "a-file").string() + "'",
       ""},
      {"a read-only folder", "XDG_DATA_HOME='" + (home / "ro").string() + "'", ro},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto png = home / "menu.png";
    // Both cases use the same picture name, so the one from the pass before must go first. `home`
    // itself stays writable in both, which leaves room for the picture and stderr.txt.
    std::filesystem::remove(png);
    const Outcome r = run_in(home, "HOME='" + home.string() + "' " + c.env,
                             "--screenshot '" + png.string() + "'", c.wrap);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(png));
    // One newline is one line on standard error, so a warning repeated at a second failed write
    // would fail here, as would any other message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("settings last for this session only"), std::string::npos) << r.err;
    // `home` is also the working directory of the run, so a data path that fell back to an empty
    // or relative one would leave its file here.
    EXPECT_FALSE(std::filesystem::exists(home / "settings.cfg")) << "nothing dropped where it ran";
  }
  std::filesystem::remove_all(home);
}

TEST(GameProgram, AStoredWindowSmallerThanTheMinimumComesBackAtTheMinimum) {
  const auto home = shell_test::fresh_dir("minwin");
  const auto data = home / "data" / "zuzida-tavro";
  std::filesystem::create_directories(data);
  {
    // The file is written by the same Settings class that reads it back below, at 640 by 360,
    // under the minimum of 854 by 480 in both directions.
    tavro::Settings s(data);
    s.window = tavro::WindowPlace{40, 30, 640, 360, false};
    s.save();
  }
  const Outcome r =
      run_in(home,
             "HOME='" + home.string() + "' XDG_DATA_HOME='" + (home / "data").string() +
                 "' TAVRO_AUTOTEST=1 TAVRO_MODE=menu TAVRO_TEST_SECS=1",
             "");
  ASSERT_EQ(r.status, 0) << r.err;
  // A fresh object has to read the values from disk, so this passes only if the game wrote the
  // raised size back, not if it merely opened a larger window.
  tavro::Settings after(data);
  ASSERT_TRUE(after.load_settings());
  ASSERT_TRUE(after.window) << r.err;
  EXPECT_EQ(after.window->width, 854);
  EXPECT_EQ(after.window->height, 480);
  std::filesystem::remove_all(home);
}

TEST(GameProgram, HelpNamesTheEnvironment) {
  const auto home = shell_test::fresh_dir("help");
  const auto out = home / "out.txt";
  // The program is started directly because run() throws standard output away, and the help text
  // is what this test reads.
  const std::string bin = "'" + std::string(TAVRO_BIN_DIR) + "/zuzida-tavro' ";
  ASSERT_EQ(std::system((bin + "--help >'" + out.string() + "'").c_str()), 0);
  std::ifstream help(out);
  const std::string text{std::istreambuf_iterator<char>(help), std::istreambuf_iterator<char>()};
  for (const char* var : {"TAVRO_SERVER", "TAVRO_CA_FILE", "TAVRO_ASSETS", "XDG_DATA_HOME",
                          "SDL_VIDEODRIVER", "TAVRO_AUTOTEST", "--version"})
    EXPECT_NE(text.find(var), std::string::npos) << var;
  std::filesystem::remove_all(home);
}

}  // namespace
