#include "services/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/limits.h"
#include "protocol/names.h"
#include "services/safe_file.h"

namespace fs = std::filesystem;
using tavro::BestResult;
using tavro::Settings;

namespace {

// Records what the settings send to the sound output.
struct FakeSink : tavro::VolumeSink {
  float master_db = 99.0f;
  bool mute = false;
  float music = -1.0f;
  int calls = 0;
  void set_master_volume_db(float db) override {
    master_db = db;
    ++calls;
  }
  void set_master_mute(bool m) override { mute = m; }
  void set_music_volume(float v) override { music = v; }
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("tavro_settings_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    unsetenv(Settings::SERVER_ENV);
  }
  void TearDown() override {
    fs::remove_all(dir);
    unsetenv(Settings::SERVER_ENV);
  }
  void write(const std::string& text) {
    fs::create_directories(dir);
    std::ofstream(dir / Settings::FILE_NAME, std::ios::binary) << text;
  }
  std::string file_text() { return tavro::read_text_file(dir / Settings::FILE_NAME).value_or(""); }

  fs::path dir;
};

}  // namespace

TEST_F(SettingsTest, FirstStartInventsANameAndKeepsDefaults) {
  Settings s(dir);
  FakeSink sink;
  s.set_volume_sink(&sink);
  s.start();

  ASSERT_EQ(s.player_name.size(), 9u);
  EXPECT_EQ(s.player_name.substr(0, 6), "Duende");
  int n = std::stoi(s.player_name.substr(6));
  EXPECT_GE(n, 100);
  EXPECT_LE(n, 999);
  EXPECT_FLOAT_EQ(s.volume, 0.8f);
  EXPECT_FLOAT_EQ(s.music, 0.55f);
  EXPECT_TRUE(s.vibration);
  EXPECT_FALSE(s.tutorial_done);
  EXPECT_EQ(s.server_url, Settings::default_server_url());
  for (int r = 0; r < 3; ++r) EXPECT_EQ(s.best_for(r), (BestResult{0, 0}));

  EXPECT_NEAR(sink.master_db, 20.0 * std::log10(0.8), 1e-4);
  EXPECT_FALSE(sink.mute);
  EXPECT_FLOAT_EQ(sink.music, 0.55f);
  // The invented name is kept from the first launch on.
  Settings again(dir);
  again.start();
  EXPECT_EQ(again.player_name, s.player_name);
}

TEST_F(SettingsTest, AnInventedNameIsSavedWithoutTheRunsServerOverride) {
  setenv(Settings::SERVER_ENV, "ws://127.0.0.1:1/ws", 1);
  Settings s(dir);
  s.start();
  unsetenv(Settings::SERVER_ENV);
  EXPECT_EQ(s.server_url, "ws://127.0.0.1:1/ws");
  Settings back(dir);
  back.start();
  EXPECT_EQ(back.player_name, s.player_name);
  EXPECT_EQ(back.server_url, Settings::default_server_url());
}

TEST_F(SettingsTest, EverythingSurvivesARestart) {
  // Every awkward byte a name may hold: quotes, a backslash, '#', '=', braces, UTF-8; and in a
  // kept report, which is any text, the ones it may not: newline, tab, NUL, a control byte.
  const std::string name = "Zé \"o\"\\#={x}ñ";
  const std::string report = std::string("Zé \"o\" \\ #1 = {x}\n\t\x01") + '\0' + "ñ";
  {
    Settings s(dir);
    s.start();
    s.player_name = name;
    s.kept_reports = {report};
    s.volume = 0.35f;
    s.music = 0.0f;
    s.vibration = false;
    s.tutorial_done = true;
    s.server_url = "wss://example.test/ws?a=1#b";
    s.best = {{"0", {800, 2}}, {"2", {12345, 3}}};
    s.window = tavro::WindowPlace{-1600, 40, 1024, 600, true};  // on a monitor left of the main one
    int heard = 0;
    s.changed.connect([&] { ++heard; });
    EXPECT_TRUE(s.save());
    EXPECT_EQ(heard, 1);
  }
  Settings back(dir);
  back.start();
  EXPECT_EQ(back.player_name, name);
  EXPECT_EQ(back.kept_reports, std::vector<std::string>{report});
  EXPECT_FLOAT_EQ(back.volume, 0.35f);
  EXPECT_FLOAT_EQ(back.music, 0.0f);
  EXPECT_FALSE(back.vibration);
  EXPECT_TRUE(back.tutorial_done);
  EXPECT_EQ(back.server_url, "wss://example.test/ws?a=1#b");
  EXPECT_EQ(back.best_for(0), (BestResult{800, 2}));
  EXPECT_EQ(back.best_for(1), (BestResult{0, 0}));
  EXPECT_EQ(back.best_for(2), (BestResult{12345, 3}));
  EXPECT_EQ(back.window, (tavro::WindowPlace{-1600, 40, 1024, 600, true}));
  EXPECT_FALSE(fs::exists(tavro::temp_path_for(back.file_path())));
}

TEST_F(SettingsTest, AnUnusableWindowEntryMeansTheDefaultWindow) {
  // A hand-edited or damaged entry must not open a window of no size or a thousand screens away.
  const char* entries[] = {
      R"(window = {"x": 10, "y": 20, "w": 0, "h": 600})",
      R"(window = {"x": 10, "y": 20, "w": 800, "h": 99999})",
      R"(window = {"x": 1e12, "y": 20, "w": 800, "h": 600})",
      R"(window = {"x": 10, "w": 800, "h": 600})",
      R"(window = {"x": "10", "y": 20, "w": 800, "h": 600})",
      R"(window = 5)",
  };
  for (const char* entry : entries) {
    SCOPED_TRACE(entry);
    write(std::string("[p]\nname = \"Ana\"\n") + entry + "\n");
    Settings s(dir);
    s.start();
    EXPECT_EQ(s.player_name, "Ana");
    EXPECT_EQ(s.window, std::nullopt);
  }
  write(R"([p]
window = {"x": 10, "y": 20, "w": 800, "h": 600})"
        "\n");
  Settings s(dir);
  s.start();
  EXPECT_EQ(s.window, (tavro::WindowPlace{10, 20, 800, 600, false}));
}

TEST_F(SettingsTest, RecordKeepsEachMaximumOnItsOwn) {
  Settings s(dir);
  s.start();
  struct Case {
    int score, stars;
    bool is_record;
    BestResult stored;
  };
  const std::vector<Case> cases = {
      {800, 2, true, {800, 2}},  {500, 1, false, {800, 2}}, {900, 1, true, {900, 2}},
      {900, 3, false, {900, 3}},  // an equal score is no record, but the stars still rise
      {0, 0, false, {900, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.record(1, c.score, c.stars), c.is_record) << c.score;
    EXPECT_EQ(s.best_for(1), c.stored) << c.score;
  }
  EXPECT_EQ(s.best_for(0), (BestResult{0, 0}));
  // Every record is saved at once.
  Settings back(dir);
  back.load_settings();
  EXPECT_EQ(back.best_for(1), (BestResult{900, 3}));
}

TEST_F(SettingsTest, ZeroVolumeMutesAndRaisingItUnmutes) {
  Settings s(dir);
  FakeSink sink;
  s.set_volume_sink(&sink);  // linking applies at once: the services may start in any order
  EXPECT_EQ(sink.calls, 1);
  s.volume = 0.0f;
  s.apply();
  EXPECT_TRUE(sink.mute);
  EXPECT_NEAR(sink.master_db, -80.0f, 1e-3);
  s.volume = 0.001f;
  s.apply();
  EXPECT_TRUE(sink.mute);
  s.volume = 0.5f;
  s.music = 0.2f;
  s.apply();
  EXPECT_FALSE(sink.mute);
  EXPECT_NEAR(sink.master_db, 20.0 * std::log10(0.5), 1e-4);
  EXPECT_FLOAT_EQ(sink.music, 0.2f);
}

TEST_F(SettingsTest, ServerFromTheEnvironmentWinsForTheRunOnly) {
  write("[p]\nname = \"Ana\"\nserver = \"ws://from.file/ws\"\n");
  setenv(Settings::SERVER_ENV, "ws://from.env:9/ws", 1);
  Settings s(dir);
  s.start();
  EXPECT_EQ(s.server_url, "ws://from.env:9/ws");
  EXPECT_NE(file_text().find("ws://from.file/ws"), std::string::npos);

  setenv(Settings::SERVER_ENV, "", 1);  // set but empty: the file's value stands
  Settings t(dir);
  t.start();
  EXPECT_EQ(t.server_url, "ws://from.file/ws");
}

// A page's default is its own relay: written down, it would follow the player to a page served
// from somewhere else. Only an address the player chose is kept.
TEST_F(SettingsTest, OnlyAChosenServerIsWrittenDown) {
  Settings s(dir);
  s.start();
  s.record(0, 700, 2);
  ASSERT_TRUE(s.save());
  EXPECT_EQ(file_text().find("server"), std::string::npos) << file_text();

  s.server_url = "ws://chosen.test:9/ws";
  ASSERT_TRUE(s.save());
  Settings t(dir);
  t.start();
  EXPECT_EQ(t.server_url, "ws://chosen.test:9/ws");
  t.server_url = Settings::default_server_url();
  ASSERT_TRUE(t.save());
  EXPECT_EQ(file_text().find("server"), std::string::npos) << file_text();
}

TEST_F(SettingsTest, FailedWriteKeepsTheOldFile) {
  Settings s(dir);
  s.start();
  s.record(0, 700, 2);
  const std::string before = file_text();
  ASSERT_FALSE(before.empty());

  // A folder where the temporary file must go makes the write fail before the rename.
  fs::create_directories(tavro::temp_path_for(s.file_path()));
  int heard = 0;
  s.changed.connect([&] { ++heard; });
  EXPECT_TRUE(s.record(0, 900, 3));  // still a record for this run, only not on disk
  EXPECT_EQ(file_text(), before);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(s.best_for(0), (BestResult{900, 3}));  // still held for this run
  EXPECT_FALSE(s.save());
  EXPECT_EQ(file_text(), before);
}

TEST_F(SettingsTest, WithoutAFolderEverythingStaysInMemory) {
  // The game hands an empty folder when the player has no writable one: a settings file in the
  // folder the game was started from must be neither read nor overwritten.
  write("[p]\nname=\"Alheio\"\nvolume=0.1\n");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  Settings s{fs::path()};
  s.start();
  EXPECT_NE(s.player_name, "Alheio");
  EXPECT_FLOAT_EQ(s.volume, 0.8f);
  int heard = 0;
  s.changed.connect([&] { ++heard; });
  EXPECT_TRUE(s.record(1, 500, 2));
  EXPECT_FALSE(s.save());
  fs::current_path(cwd);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(s.best_for(1), (BestResult{500, 2}));
  EXPECT_EQ(file_text(), "[p]\nname=\"Alheio\"\nvolume=0.1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, VibratesOnlyWhenAllowedAndAvailable) {
  Settings s(dir);
  s.vibrate(60);  // no vibrator on a desktop: nothing happens
  std::vector<int> buzzed;
  s.set_vibrator([&](int ms) { buzzed.push_back(ms); });
  s.vibrate(60);
  s.vibration = false;
  s.vibrate(30);
  EXPECT_EQ(buzzed, std::vector<int>{60});
}

TEST_F(SettingsTest, KeptReportsSurviveTheFileAndOnlyTextEntriesWithinTheLimitsAreReadBack) {
  {
    Settings s(dir);
    s.kept_reports = {R"({"tok":"a\"b","m":{"t":"score","record":"x\\y\nz"}})", "second"};
    ASSERT_TRUE(s.save());
    Settings back(dir);
    ASSERT_TRUE(back.load_settings());
    EXPECT_EQ(back.kept_reports, s.kept_reports);
  }
  // Edited by hand: numbers, maps, empty or oversized texts and entries past the limit are left.
  std::string many;
  for (std::size_t i = 0; i < Settings::MAX_KEPT_REPORTS + 3; ++i)
    many += ", \"k" + std::to_string(i) + "\": \"r" + std::to_string(i) + "\"";
  write("[p]\nreports = {\"n\": 5, \"m\": {\"a\": \"b\"}, \"e\": \"\", \"big\": \"" +
        std::string(Settings::MAX_KEPT_REPORT_BYTES + 1, 'x') + "\"" + many + "}\n");
  Settings s(dir);
  ASSERT_TRUE(s.load_settings());
  ASSERT_EQ(s.kept_reports.size(), Settings::MAX_KEPT_REPORTS);
  EXPECT_EQ(s.kept_reports.front(), "r0");
  // Once all are answered the file holds none.
  s.kept_reports.clear();
  ASSERT_TRUE(s.save());
  EXPECT_EQ(file_text().find("reports"), std::string::npos);
}

// The name in the file is the player's to edit, and goes to the relay in every hello: it is held to
// the protocol's rule as the name field holds what is typed. Cut when it is only too long (even by
// a flood of one accent); none, and so a new one invented, when it is no text a name may be.
TEST_F(SettingsTest, TheNameReadBackFollowsTheNameRules) {
  std::string accents = "e";
  for (int i = 0; i < 10000; ++i) accents += "\u0301";
  std::string accents_cut = "e";
  for (std::size_t i = 1; i < tavro::protocol::NAME_LEN; ++i) accents_cut += "\u0301";
  const struct {
    const char* what;
    std::string line;
    std::string name;  // empty: an invented one
  } cases[] = {
      {"a plain name", R"(name = "Ana Luz")", "Ana Luz"},
      {"blanks around", R"(name = "  Ana  ")", "Ana"},
      {"a million letters", "name = " + std::string(1 << 20, 'a'), std::string(14, 'a')},
      {"ten thousand accents on one letter", "name = \"" + accents + "\"", accents_cut},
      {"broken UTF-8", "name = \"\\xff\\xfeAna\"", ""},
      {"a control character", R"(name = "An\x01a")", ""},
      {"a line break", R"(name = "Ana\nBia")", ""},
      {"nothing but blanks", R"(name = "   ")", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("[p]\n" + c.line + "\n");
    Settings s(dir);
    s.start();
    if (c.name.empty())
      EXPECT_EQ(s.player_name.substr(0, 6), "Duende") << s.player_name;
    else
      EXPECT_EQ(s.player_name, c.name);
    EXPECT_EQ(tavro::protocol::player_name(s.player_name), s.player_name);
    // What is written back is the name in use, never the bytes that were refused.
    Settings back(dir);
    back.load_settings();
    EXPECT_EQ(back.player_name, s.player_name);
    fs::remove_all(dir);
  }
}

// A file past the size limit, or one that cannot be read, is refused whole: the defaults hold, the
// player is told once, and the file survives byte for byte beside the new one the first save
// writes. A run that only looks moves nothing.
TEST_F(SettingsTest, AFileThatCannotBeTakenIsRefusedWholeAndKeptAside) {
  const std::string head = "[p]\nname = \"Ana\"\nvolume = 0.3\n";
  auto padded = [&](std::size_t size) { return head + std::string(size - head.size(), '#'); };
  const fs::path file = dir / Settings::FILE_NAME;
  const fs::path aside = dir / (std::string(Settings::FILE_NAME) + Settings::REFUSED_SUFFIX);

  write(padded(Settings::MAX_FILE_BYTES));
  {
    Settings s(dir);
    s.start();
    EXPECT_EQ(s.player_name, "Ana") << "a file of the limit's size is read";
    EXPECT_TRUE(s.refusal().empty());
  }
  const std::string big = padded(Settings::MAX_FILE_BYTES + 1);
  write(big);
  {
    Settings s(dir);
    s.start(/*look_only=*/true);
    EXPECT_FALSE(s.refusal().empty());
    EXPECT_EQ(s.player_name.substr(0, 6), "Duende");
    EXPECT_FLOAT_EQ(s.volume, 0.8f);
    EXPECT_EQ(file_text(), big) << "a run that only looks writes nothing";
    EXPECT_FALSE(fs::exists(aside));
  }
  {
    Settings s(dir);
    s.start();  // saves the invented name at once
    EXPECT_EQ(s.refusal(), "Os ajustes salvos não puderam ser lidos: o jogo usa os de fábrica.");
    EXPECT_EQ(tavro::read_text_file(aside).value_or(""), big);
    EXPECT_NE(file_text().find(s.player_name), std::string::npos);
    s.volume = 0.5f;
    EXPECT_TRUE(s.save());
    EXPECT_EQ(tavro::read_text_file(aside).value_or(""), big) << "moved once, then left alone";
  }
  // Another refused file keeps the first one too; a folder where the file should be is refused
  // like an unreadable file.
  write(big + "#");
  fs::path second = aside;
  second += "-2";
  Settings again(dir);
  again.start();
  EXPECT_EQ(tavro::read_text_file(aside).value_or(""), big);
  EXPECT_EQ(tavro::read_text_file(second).value_or(""), big + "#");
  fs::remove_all(dir);
  fs::create_directories(file / "inside");
  Settings folder(dir);
  folder.start();
  EXPECT_FALSE(folder.refusal().empty());
  EXPECT_TRUE(fs::is_directory(aside / "inside"));
  EXPECT_TRUE(fs::is_regular_file(file));
}
