// Reading damaged and hand-edited settings files: whatever can be read is taken, the rest keeps
// its value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/config_file.h"
#include "services/settings.h"

namespace fs = std::filesystem;
using tavro::BestResult;
using tavro::Settings;

namespace {

// Feeds damaged, hand-written and freshly saved text through the settings store and the parser
// beneath it. The first test writes each row's text to a fresh folder, loads it over a store that
// already holds values, and compares the outcome; a row spells out the state after the load, kept
// values included. The second goes the other way, from a save to the raw text on disk. The last
// two give the parser strings directly, one nested far too deep and one with many repeated
// sections.
struct Expect {
  const char* what;
  std::string text;
  bool loaded;
  std::string name;
  float volume;
  bool vibration;
  std::vector<std::pair<int, BestResult>> best;
};

}  // namespace

TEST(SettingsFile, DamagedFilesKeepWhatCannotBeRead) {
  // The length is passed because the text holds NUL bytes, where the plain C-string constructor
  // would stop. 16 covers the 15 bytes written here and the literal's closing NUL.
  const std::string junk = std::string("\x89PNG\r\n\x1a\n\0\0\xff[p]\xfe", 16);
  // Every case starts from a store that already holds a name and a best result, so "kept" and
  // "dropped" can be told apart.
  const std::vector<Expect> cases = {
      {"binary junk", junk, false, "Old", 0.8f, true, {{0, {50, 1}}}},
      {"empty file", "", false, "Old", 0.8f, true, {{0, {50, 1}}}},
      {"no p section", "[q]\nname = \"X\"\n", false, "Old", 0.8f, true, {{0, {50, 1}}}},
      {"keys before any section",
       "name = \"X\"\n[p]\nvolume = 0.5\n",
       true,
       "Old",
       0.5f,
       true,
       {{0, {50, 1}}}},
      {"cut off inside best",
       "[p]\nname = \"Ana\"\nvolume = 0.3\nbest = {\"0\": {\"score\": 9",
       true,
       "Ana",
       0.3f,
       true,
       {{0, {50, 1}}}},
      {"cut off inside a name",
       "[p]\nvolume = 0.3\nname = \"An",
       true,
       "Old",
       0.3f,
       true,
       {{0, {50, 1}}}},
      {"best not a map", "[p]\nbest = 12\n", true, "Old", 0.8f, true, {{0, {0, 0}}}},
      {"best entry with a bad score",
       "[p]\nbest = {\"0\": {\"score\": \"lots\", \"stars\": 3}, \"1\": {\"score\": 300.9, "
       "\"stars\": \"x\"}, \"2\": 5, \"3\": {\"stars\": 1}}\n",
       true,
       "Old",
       0.8f,
       true,
       {{0, {0, 0}}, {1, {300, 0}}, {2, {0, 0}}, {3, {0, 0}}}},
      {"wrong kinds converted",
       "[p]\nvolume = \"0.25\"\nvibration = 0\nname = 42\n",
       true,
       "42",
       0.25f,
       false,
       {{0, {50, 1}}}},
      {"values out of range held", "[p]\nvolume = 7\n", true, "Old", 1.0f, true, {{0, {50, 1}}}},
      {"a map where a number belongs",
       "[p]\nvolume = {}\nvibration = {\"a\": 1}\n",
       true,
       "Old",
       0.8f,
       true,
       {{0, {50, 1}}}},
      {"hand-written, CRLF, comments, bare name",
       "\xEF\xBB\xBF# mine\r\n[p]   # the player\r\nname = Zé da Silva\r\n; note\r\nvolume = "
       "+0.5 # half\r\nvibration=false\r\n",
       true,
       "Zé da Silva",
       0.5f,
       false,
       {{0, {50, 1}}}},
      {"trailing junk after a value",
       "[p]\nvolume = 0.5 loud\nname = \"A\" \"B\"\n",
       true,
       "Old",
       0.8f,
       true,
       {{0, {50, 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The process id keeps two runs at the same time out of each other's folder.
    fs::path dir =
        fs::path(::testing::TempDir()) / ("tavro_settings_damaged_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. Binary mode keeps the CRLF row's bytes as they are.
    std::ofstream(dir / Settings::FILE_NAME, std::ios::binary) << c.text;

    Settings s(dir);
    s.player_name = "Old";
    s.best["0"] = {50, 1};
    // The result tells whether a [p] section was found, not whether a value was taken: the row
    // with trailing junk expects true though it keeps both old values.
    EXPECT_EQ(s.load_settings(), c.loaded);
    EXPECT_EQ(s.player_name, c.name);
    EXPECT_FLOAT_EQ(s.volume, c.volume);
    EXPECT_EQ(s.vibration, c.vibration);
    // No row mentions music, so it must stay at its default throughout.
    EXPECT_FLOAT_EQ(s.music, 0.55f);
    // A best entry that is present but unusable replaces the old one: "best = 12" turns {50, 1}
    // into {0, 0}, while a line cut off inside best leaves {50, 1} alone.
    for (const auto& [route, r] : c.best) EXPECT_EQ(s.best_for(route), r) << "route " << route;
    fs::remove_all(dir);
  }
}

TEST(SettingsFile, WritesAFileAPersonCanRead) {
  fs::path dir =
      fs::path(::testing::TempDir()) / ("tavro_settings_readable_" + std::to_string(::getpid()));
  // The folder is removed and not made again, so the save has to create it.
  fs::remove_all(dir);
  Settings s(dir);
  s.player_name = "Bia";
  s.best["1"] = {800, 2};
  ASSERT_TRUE(s.save());
  std::ifstream in(s.file_path());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The newline is part of each piece, so a volume written as 0.800000012 would not match. The
  // order of the lines is not checked.
  for (const char* line :
       {"[p]\n", "name = \"Bia\"\n", "volume = 0.8\n", "music = 0.55\n", "vibration = true\n",
        "tutorial = false\n", "best = {\"1\": {\"score\": 800, \"stars\": 2}}\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  }
  fs::remove_all(dir);
}

TEST(ConfigFile, NestedMapsStopAtASaneDepth) {
  std::string deep = "[p]\nbest = ";
  // None of the 10000 maps is closed, and they all sit on one line. That line must be dropped as a
  // whole, counted once as skipped, and the name after it still read.
  for (int i = 0; i < 10000; ++i) deep += "{\"a\": ";
  deep += "\nname = \"ok\"\n";
  auto doc = tavro::ConfigFile::parse(deep);
  EXPECT_EQ(doc.get("p", "best"), nullptr);
  ASSERT_NE(doc.get("p", "name"), nullptr);
  EXPECT_EQ(doc.get("p", "name")->text, "ok");
  EXPECT_EQ(doc.skipped_lines(), 1);
}

// A file of many keys and sections reads as a small one does, each line once: every key found,
// a repeated key's last value, and the sections in the order they first came.
TEST(ConfigFile, ManyKeysAndSectionsAreEachReadOnce) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) {
    const std::string n = std::to_string(i);
    // Each of the 1000 section headers comes back 100 times, and its keys must gather in one
    // section. Key k1007, for example, joins k7 in s7.
    text += "[s" + std::to_string(i % 1000) + "]\nk" + n + " = " + n + "\nlast = " + n + "\n";
  }
  const auto doc = tavro::ConfigFile::parse(text);
  ASSERT_NE(doc.get("s7", "k7"), nullptr);
  EXPECT_EQ(doc.get("s7", "k7")->number, 7);
  // k8 was written under s8, so finding it here would mean sections were mixed up.
  EXPECT_EQ(doc.get("s7", "k8"), nullptr);
  ASSERT_NE(doc.get("s999", "last"), nullptr);
  EXPECT_EQ(doc.get("s999", "last")->number, 99'999);
  // The last i that falls in s0 is 99000, as 99000 % 1000 is 0.
  EXPECT_EQ(doc.get("s0", "last")->number, 99'000);
  const std::string written = doc.write();
  // rfind with position 0 matches only at the very start of the text.
  EXPECT_EQ(written.rfind("[s0]\n", 0), 0u);
  EXPECT_EQ(tavro::ConfigFile::parse(written).write(), written);
}
