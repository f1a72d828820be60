#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "png_image.h"

namespace {

namespace fs = std::filesystem;

int run(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The mean colour of a cell of the picture.
tavro::Rgba mean(const tavro::PngImage& img, int x0, int y0, int size) {
  long r = 0, g = 0, b = 0;
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      const tavro::Rgba p = img.at(x, y);
      r += p.r;
      g += p.g;
      b += p.b;
    }
  }
  const long n = long(size) * size;
  return {std::uint8_t(r / n), std::uint8_t(g / n), std::uint8_t(b / n), 255};
}

struct Region {
  int left, top, right, bottom;
};

// The share of the cells of the regions whose mean colours differ by more than `tolerance` in a
// channel.
double differing_cells(const tavro::PngImage& a, const tavro::PngImage& b,
                       std::initializer_list<Region> regions, int tolerance) {
  constexpr int CELL = 40;
  int cells = 0, off = 0;
  for (const Region& r : regions) {
    for (int y = r.top; y + CELL <= r.bottom; y += CELL) {
      for (int x = r.left; x + CELL <= r.right; x += CELL) {
        const tavro::Rgba p = mean(a, x, y, CELL), q = mean(b, x, y, CELL);
        const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        ++cells;
        if (d > tolerance) ++off;
      }
    }
  }
  return cells ? double(off) / cells : 1.0;
}

// The engine's demonstration screen drawn by the page in Chromium (WebGL, fonts and pictures from
// the packed files) looks like the desktop program's at the same size. The row of still panels is
// compared, with the sprites: the title names the renderer and the other panels move.
TEST(WebPage, EngineDemoInChromiumLooksLikeTheDesktopOne) {
  const fs::path page = fs::path(TAVRO_SOURCE_DIR) / "build-web/bin/engine-demo.html";
  if (!fs::exists(page)) GTEST_SKIP() << "no browser build (bash tools/dev.sh web --build-only)";
  if (run("command -v chromium >/dev/null") != 0) GTEST_SKIP() << "no chromium";

  const fs::path dir = fs::temp_directory_path() / ("web_page_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string native = (dir / "native.png").string(), web = (dir / "web.png").string();
  ASSERT_EQ(run(std::string(TAVRO_BIN_DIR) + "/engine-demo --screenshot " + native +
                " --size 1280x720 >/dev/null 2>&1"),
            0);
  ASSERT_EQ(run("bash " + std::string(TAVRO_SOURCE_DIR) +
                "/tools/web/page_shot.sh engine-demo.html " + web + " 1280x720"),
            0);

  const tavro::PngImage a = tavro::PngImage::load(native), b = tavro::PngImage::load(web);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  ASSERT_EQ(b.width(), a.width());
  ASSERT_EQ(b.height(), a.height());
  EXPECT_LE(differing_cells(a, b, {{0, 60, 1280, 340}, {0, 360, 320, 640}}, 24), 0.03);
  fs::remove_all(dir);
}

std::string read_text(const fs::path& p) {
  std::string s;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// What tools/web/game_check.py CHECK found (its facts and, on failure, the pages' last console
// lines), against a relay of this build serving the browser build.
std::string game_check(const std::string& check, const fs::path& dir) {
  const fs::path report = dir / (check + ".txt");
  run("python3 " + std::string(TAVRO_SOURCE_DIR) + "/tools/web/game_check.py " + check + " " +
      std::string(TAVRO_BIN_DIR) + "/tavro-relay " + std::string(TAVRO_SOURCE_DIR) +
      "/build-web/bin " + dir.string() + " > " + report.string() + " 2>&1");
  return read_text(report);
}

// Why a game page test cannot run here, or empty.
std::string no_game_page() {
  if (!fs::exists(fs::path(TAVRO_SOURCE_DIR) / "build-web/bin/index.html"))
    return "no browser build (bash tools/dev.sh web --build-only)";
  if (run("command -v chromium >/dev/null") != 0) return "no chromium";
  return "";
}

fs::path scratch(const std::string& tag) {
  const fs::path dir = fs::temp_directory_path() / (tag + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// The whole game as a phone gets it: served by a relay started with --web, opened in Chromium.
// Its first menu looks like the desktop game's (the snow falls differently, so a few cells may
// differ); an autoplayed local race reaches its results; after a reload the best score the race
// saved is still in the browser's storage.
TEST(GamePage, ServedByTheRelayItShowsTheMenuRacesAndKeepsSettings) {
  const fs::path web = fs::path(TAVRO_SOURCE_DIR) / "build-web/bin";
  if (!fs::exists(web / "index.html"))
    GTEST_SKIP() << "no browser build (bash tools/dev.sh web --build-only)";
  if (run("command -v chromium >/dev/null") != 0) GTEST_SKIP() << "no chromium";

  const fs::path dir = fs::temp_directory_path() / ("game_page_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string native = (dir / "native.png").string();
  ASSERT_EQ(
      run(std::string(TAVRO_BIN_DIR) + "/zuzida-tavro --screenshot " + native + " >/dev/null 2>&1"),
      0);
  const std::string out = game_check("page", dir);
  EXPECT_NE(out.find("first_frame_ms"), std::string::npos) << out;
  EXPECT_NE(out.find("race_over"), std::string::npos) << out;
  EXPECT_NE(out.find("settings_kept"), std::string::npos) << out;

  const tavro::PngImage a = tavro::PngImage::load(native),
                        b = tavro::PngImage::load((dir / "menu.png").string());
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  ASSERT_EQ(b.width(), a.width());
  ASSERT_EQ(b.height(), a.height());
  EXPECT_LE(differing_cells(a, b, {{0, 0, 1280, 720}}, 24), 0.08);
  fs::remove_all(dir);
}

// Two phones online: two pages, each with storage of its own, race through the relay that served
// them; the second opens the first one's join link (?sala=CODE) and needs no code of its own.
// Both reach the results, and the ranking holds the race once.
TEST(GamePage, TwoPagesRaceOnlineThroughTheRelay) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_online_test");
  const std::string out = game_check("online", dir);
  EXPECT_NE(out.find("\nroom "), std::string::npos) << out;
  EXPECT_NE(out.find("both_results"), std::string::npos) << out;
  EXPECT_NE(out.find("ranked_once"), std::string::npos) << out;
  fs::remove_all(dir);
}

// The same two phones through HAProxy routing by room code onto two relays sharing a Redis (as
// packaging/haproxy.cfg): the join link still leads into the room, and once both pages came back
// with its code they race on one relay, with no race frame crossing between the two.
TEST(GamePage, TwoPagesRaceThroughAFrontOnTheRelayTheirRoomLeadsTo) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_cluster_test");
  const std::string out = game_check("cluster", dir);
  EXPECT_NE(out.find("\nroom "), std::string::npos) << out;
  EXPECT_NE(out.find("both_results"), std::string::npos) << out;
  EXPECT_NE(out.find("ranked_once"), std::string::npos) << out;
  EXPECT_NE(out.find("one_instance"), std::string::npos) << out;
  fs::remove_all(dir);
}

// One phone, two players: synthetic touches through the DevTools protocol, one finger steering on
// the left half while a second one aims on the right and, lifted, throws.
TEST(GamePage, OneFingerSteersWhileAnotherThrows) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_touch_test");
  const std::string out = game_check("touch", dir);
  for (const char* fact : {"steered", "steer_and_aim", "thrown"})
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  fs::remove_all(dir);
}

// A phone's screen: upright it asks to be turned, sideways the canvas takes the new size; the back
// gesture pauses a race as Escape does without leaving the page, and on the main menu leaves it.
TEST(GamePage, FollowsRotationAndTheBackGesturePauses) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_shape_test");
  const std::string out = game_check("shape", dir);
  for (const char* fact :
       {"turn_hint", "canvas_follows", "back_pauses", "stays_on_page", "menu_back_leaves"})
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  fs::remove_all(dir);
}

// The page as an installed app on a phone with no network: loaded once (its service worker keeps
// the version's files), then opened again with the relay stopped, it shows the menu and plays a
// local race to its results; Chromium finds nothing missing for installing it.
TEST(GamePage, OpensAndPlaysOfflineOnceLoaded) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_offline_test");
  const std::string out = game_check("offline", dir);
  for (const char* fact : {"offline_ready", "installable", "offline_menu", "offline_race_over"})
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  fs::remove_all(dir);
}

// A download that fails is asked for again by itself, then the page says so with a button; once
// the file can be had again, the button loads the game.
TEST(GamePage, FailedDownloadIsRetriedThenOfferedToThePlayer) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_download_test");
  const std::string out = game_check("download", dir);
  for (const char* fact : {"tried_again", "retry_shown", "recovered"})
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  fs::remove_all(dir);
}

// The other engines a phone may have: Firefox, WebKit (the family of phone Safari), and WebKit
// without WebGL, where the game draws with SDL's software renderer on a 2D canvas. Each shows the
// menu, plays a local race to its results, keeps its settings across a reload and reaches the
// relay's lobby.
class OtherEngine : public testing::TestWithParam<const char*> {};

TEST_P(OtherEngine, ShowsTheMenuRacesKeepsSettingsAndReachesTheLobby) {
  if (!fs::exists(fs::path(TAVRO_SOURCE_DIR) / "build-web/bin/index.html"))
    GTEST_SKIP() << "no browser build (bash tools/dev.sh web --build-only)";
  const fs::path dir = scratch(std::string("game_engine_test_") + GetParam());
  const std::string out = game_check(GetParam(), dir);
  if (out.find("SKIP:") != std::string::npos) GTEST_SKIP() << out;
  std::vector<const char*> facts = {"menu_drawn", "race_over", "settings_kept", "lobby_room"};
  if (std::string(GetParam()) == "webkit_nogl") facts.push_back("no_webgl");
  for (const char* fact : facts)
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(GamePage, OtherEngine, testing::Values("firefox", "webkit", "webkit_nogl"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

// A run shared as a link: a solo race on the relay's seed is ranked, and a fresh page opened at
// its watch link (?assistir=ID) goes straight into watching it.
TEST(GamePage, AWatchLinkOpensThePageWatchingThatRun) {
  if (const std::string why = no_game_page(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = scratch("game_watch_test");
  const std::string out = game_check("watch", dir);
  for (const char* fact : {"ranked", "watching"})
    EXPECT_NE(out.find(fact), std::string::npos) << fact << "\n" << out;
  fs::remove_all(dir);
}

}  // namespace
