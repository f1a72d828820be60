// The game's files: where they are looked for, and a folder that lacks or spoils one of them is
// refused with the file's name, before anything is drawn.
#include "services/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/image.h"

namespace {

namespace fs = std::filesystem;
using tavro::Assets;

// TAVRO_SOURCE_DIR has to be defined by the build as a string. The tests only read from this
// folder; whatever they break is in a copy.
const fs::path SOURCE_ASSETS = fs::path(TAVRO_SOURCE_DIR) / "assets";

// A private copy of the game's files, to break one of them.
struct CopiedAssets : ::testing::Test {
  // The running test's name keeps fixtures apart when tests run in parallel processes.
  fs::path dir = fs::temp_directory_path() /
                 ("tavro-assets-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  void SetUp() override {
    // Clearing first lets SetUp run again in mid-test: copy_file fails on a file that already
    // exists.
    fs::remove_all(dir);
    for (std::string_view rel : Assets::files()) {
      fs::create_directories((dir / rel).parent_path());
      fs::copy_file(SOURCE_ASSETS / rel, dir / rel);
    }
  }
  void TearDown() override { fs::remove_all(dir); }
  // The file stays in place with unreadable content, so a check for existence alone would not
  // catch it.
  void spoil(std::string_view rel) { std::ofstream(dir / rel, std::ios::trunc) << "not this"; }
};

TEST(AssetsSearch, TheOverrideStandsAloneElseTheInstallThenTheBuildTree) {
  struct Case {
    std::optional<std::string> env, bin;
    std::vector<fs::path> want;
  };
  // An override that is set but empty still counts, giving the single path "". Without one,
  // "/opt/zt/bin/" leads to its sibling share folder, and an empty program folder is treated like
  // an unknown one.
  const Case cases[] = {
      {"/data/tavro", "/opt/zt/bin/", {"/data/tavro"}},
      {"", "/opt/zt/bin/", {""}},
      {std::nullopt, "/opt/zt/bin/", {"/opt/zt/share/zuzida-tavro", Assets::build_tree_dir()}},
      {std::nullopt, "", {Assets::build_tree_dir()}},
      {std::nullopt, std::nullopt, {Assets::build_tree_dir()}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Assets::search_order(c.env, c.bin), c.want)
        << c.env.value_or("(unset)") << " " << c.bin.value_or("(unknown)");
}

TEST(AssetsSearch, SkipsFoldersThatDoNotExistAndNamesThemWhenNoneDoes) {
  std::string err;
  auto a = Assets::find({"/nonexistent/one", SOURCE_ASSETS}, &err);
  ASSERT_TRUE(a) << err;
  EXPECT_EQ(a->root(), SOURCE_ASSETS);
  EXPECT_FALSE(Assets::find({"/nonexistent/one", "/nonexistent/two"}, &err));
  EXPECT_NE(err.find("/nonexistent/two"), std::string::npos) << err;
  EXPECT_NE(err.find("TAVRO_ASSETS"), std::string::npos) << err;
}

TEST_F(CopiedAssets, OpensEveryFileAndHandsOutTheSamePictures) {
  std::string err;
  auto a = Assets::open(dir, &err);
  ASSERT_TRUE(a) << err;
  ASSERT_TRUE(a->title_font() && a->body_font());
  EXPECT_EQ(a->image("ui/menu_bg.webp"), a->image("ui/menu_bg.webp")) << "decoded once";
  EXPECT_EQ(a->image("sprites/sled.png")->width(),
            eng::try_load_image((dir / "sprites/sled.png").string())->width());
  // A name that is not among the files gives the placeholder's pixels, not null.
  EXPECT_EQ(a->image("ui/nothing.webp")->pixels(), eng::placeholder_image()->pixels());
}

TEST_F(CopiedAssets, AMissingOrBrokenFileIsRefusedByName) {
  for (const char* rel : {"fonts/Nunito.ttf", "ui/p_rerer.webp", "sprites/goblin.png"}) {
    SCOPED_TRACE(rel);
    // The previous turn left its file spoiled; without a fresh copy the error could name that one
    // instead.
    SetUp();
    fs::remove(dir / rel);
    std::string err;
    EXPECT_FALSE(Assets::open(dir, &err));
    EXPECT_NE(err.find(rel), std::string::npos) << err;
    SetUp();
    spoil(rel);
    // Otherwise the name left by the first refusal could satisfy the second check.
    err.clear();
    EXPECT_FALSE(Assets::open(dir, &err));
    EXPECT_NE(err.find(rel), std::string::npos) << err;
  }
}

}  // namespace
