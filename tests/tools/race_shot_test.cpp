// race-shot, run as a user would: bad arguments are refused, a picture of the results comes out
// as a PNG of the window's size, the engine's rasteriser draws the race as SDL's own did, and the
// record of the race it played replays to its result.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/image.h"
#include "rules/bot_race.h"
#include "rules/json/saved_race_json.h"
#include "rules/route.h"

namespace {

int run(const std::string& args) {
  const std::string cmd = std::string(TAVRO_BIN_DIR) + "/race-shot " + args + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture path of this process's own: two suites on one machine must not overwrite each other's.
std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + "_" + name);
}

TEST(RaceShot, BadArgumentsExitWithCode2) {
  for (const char* args :
       {"", "--mode guest --at 1", "--mode local --route 3 --at 1", "--mode local --at -1",
        "--mode local --at 1 --size 10x10", "--mode local --at 1 --seed 0",
        "--mode local --at 1 --seed 9007199254740992", "--at"})
    EXPECT_EQ(run(args), 2) << args;
}

TEST(RaceShot, ResultsPictureIsAPngOfTheWindowSize) {
  namespace fs = std::filesystem;
  fs::path out = scratch("race_shot_results.png");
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

TEST(RaceShot, AllSizesTakesThePictureOncePerWindowSize) {
  namespace fs = std::filesystem;
  const fs::path out = scratch("race_shot_sizes.png");
  ASSERT_EQ(run("--mode local --route 1 --seed 3 --at 1 --all-sizes --out " + out.string()), 0);
  const std::string stem = out.string().substr(0, out.string().size() - 4);
  for (const char* size : {"1280x720", "2400x1080", "1600x720", "1024x768", "854x480"}) {
    const fs::path one = stem + "_" + size + ".png";
    EXPECT_GT(fs::exists(one) ? fs::file_size(one) : 0, 1000u) << one;
    fs::remove(one);
  }
}

// The same moment drawn by the engine's rasteriser and by SDL's: the falling snow differs a little
// from run to run, so a few pixels may; the rest must agree within rounding.
TEST(RaceShot, EngineRasterDrawsWhatSdlDrew) {
  namespace fs = std::filesystem;
  struct Case {
    const char* args;
  };
  const Case cases[] = {
      {"--mode local --route 1 --seed 7 --at 40 --aim"},
      {"--mode solo_pilot --route 2 --seed 3 --at 20 --size 960x720"},
      {"--mode host --route 0 --seed 5 --at 12 --paused --size 1000x500"},
  };
  for (const Case& c : cases) {
    const fs::path own = scratch("race_shot_own.png");
    const fs::path sdl = scratch("race_shot_sdl.png");
    ASSERT_EQ(run(std::string(c.args) + " --out " + own.string()), 0) << c.args;
    ASSERT_EQ(run(std::string(c.args) + " --sdl-raster --out " + sdl.string()), 0) << c.args;
    eng::TextureRef a = eng::try_load_image(own.string()), b = eng::try_load_image(sdl.string());
    ASSERT_TRUE(a && b) << c.args;
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    const std::vector<std::uint8_t>&pa = a->pixels(), &pb = b->pixels();
    std::size_t off = 0;
    double sum = 0;
    for (std::size_t i = 0; i < pa.size(); i += 4) {
      int m = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        const int d = std::abs(int(pa[i + k]) - int(pb[i + k]));
        m = std::max(m, d);
        sum += d;
      }
      if (m > 8) ++off;
    }
    const std::size_t pixels = pa.size() / 4;
    EXPECT_LT(off, pixels / 200) << c.args;              // under half a percent
    EXPECT_LT(sum / double(pixels * 3), 0.6) << c.args;  // on average well under a level
    fs::remove(own);
    fs::remove(sdl);
  }
}

// What a command printed on both its outputs, and its exit status.
std::pair<int, std::string> run_told(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, out};
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

int verify(const std::filesystem::path& file) {
  const std::string cmd =
      std::string(TAVRO_BIN_DIR) + "/tavro-sim --verify " + file.string() + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A race played through the game's own doors (the HUD's joystick, the throw entry) is written
// down as it was fed: its record replays to the result the game showed, and a file whose result
// or record was touched is refused.
TEST(RaceShot, RecordOfTheRaceVerifies) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir());
  const fs::path rec = dir / "race_shot_record.json";
  fs::remove(rec);
  EXPECT_EQ(run("--mode local --route 2 --seed 9 --at 5 --size 320x180 --out " +
                (dir / "race_shot_rec_early.png").string() + " --record " + rec.string()),
            1);  // not over yet: nothing to save
  ASSERT_EQ(run("--mode local --route 2 --seed 9 --results --size 320x180 --out " +
                (dir / "race_shot_rec.png").string() + " --record " + rec.string()),
            0);
  EXPECT_EQ(verify(rec), 0);

  std::ifstream in(rec);
  const auto saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  auto write = [&](const nlohmann::json& j, const char* name) {
    const fs::path p = dir / name;
    std::ofstream(p) << j.dump();
    return p;
  };
  nlohmann::json more = saved;
  more["result"]["score"] = saved["result"]["score"].get<int>() + 10;
  EXPECT_EQ(verify(write(more, "race_shot_more.json")), 1);
  nlohmann::json cut = saved;
  const std::string text = saved["record"];
  cut["record"] = text.substr(0, text.size() - 8);
  EXPECT_EQ(verify(write(cut, "race_shot_cut.json")), 1);
  nlohmann::json other = saved;
  other["seed"] = 10;
  EXPECT_EQ(verify(write(other, "race_shot_seed.json")), 1);
  EXPECT_EQ(verify(dir / "no_such_record.json"), 1);
}

// The two tools that read a saved race agree on which they take: both hold its record to the rules'
// seeds, so a seed no race is played with (0, one past the range, the largest number of all) is
// refused by both for the same reason, where race-shot once printed only its usage and tavro-sim
// replayed it.
TEST(RaceShot, WatchesWhatTavroSimVerifiesAndRefusesTheSame) {
  namespace fs = std::filesystem;
  tavro::BotRace race(1, 3);
  while (!race.sim().over) race.step();
  tavro::RaceRecord record = race.sim().record;
  const fs::path file = scratch("race_shot_watch.json");
  for (const int64_t seed : {int64_t{3}, int64_t{0}, tavro::Route::SEED_MAX + 1, INT64_MAX}) {
    record.seed = seed;
    std::ofstream(file) << tavro::encode_saved_race(record, race.sim().result()).dump();
    const auto [shot, shot_said] =
        run_told(std::string(TAVRO_BIN_DIR) + "/race-shot --watch " + file.string() +
                 " --at 1 --size 320x180 --out " + scratch("race_shot_watch.png").string());
    const auto [sim, sim_said] =
        run_told(std::string(TAVRO_BIN_DIR) + "/tavro-sim --verify " + file.string());
    if (seed == 3) {
      EXPECT_EQ(shot, 0) << shot_said;
      EXPECT_EQ(sim, 0) << sim_said;
      continue;
    }
    EXPECT_EQ(shot, 1) << seed << ": " << shot_said;
    EXPECT_EQ(sim, 1) << seed << ": " << sim_said;
    EXPECT_NE(shot_said.find("record malformed"), std::string::npos) << shot_said;
    EXPECT_NE(sim_said.find("refused: record malformed"), std::string::npos) << sim_said;
  }
  fs::remove(file);
  fs::remove(scratch("race_shot_watch.png"));
}

}  // namespace
