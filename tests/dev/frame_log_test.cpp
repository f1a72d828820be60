// The frame log finds the frames a player would see stutter: the first frame apart, photos left
// out, every frame still written to the file.
#include "dev/frame_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(FrameLog, SummaryKeepsTheFirstFrameApartAndLeavesPhotosOut) {
  const fs::path path = fs::path(::testing::TempDir()) / "frame_log_test.txt";
  {
    tavro::FrameLog log(path.string().c_str());
    ASSERT_TRUE(log.open());
    struct Frame {
      double ms;
      bool drew, photo;
    };
    const Frame frames[] = {
        {140, true, false},                     // the first: lays out and uploads everything
        {12, true, false},  {190, true, true},  // a screenshot's frame
        {40, true, false},  {3, false, false}, {35, true, false},
    };
    for (const Frame& f : frames) log.add(f.ms, f.drew, f.photo);
    const tavro::FrameLog::Summary& s = log.summary();
    EXPECT_EQ(s.frames, 6);
    EXPECT_DOUBLE_EQ(s.first_ms, 140);
    EXPECT_DOUBLE_EQ(s.worst_ms, 40);
    EXPECT_EQ(s.worst_at, 3);
    EXPECT_EQ(s.over_budget, 2);
    EXPECT_EQ(s.photos, 1);
    EXPECT_EQ(s.drawn, 4);
    EXPECT_DOUBLE_EQ(s.mean_drawn_ms, (140 + 12 + 40 + 35) / 4.0);
    EXPECT_NE(log.line().find("worst after it 40.0 ms (frame 3)"), std::string::npos) << log.line();
  }
  std::ifstream in(path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (lines == 2) {
      EXPECT_EQ(line, "2 190.000 1 1");
    }
    ++lines;
  }
  EXPECT_EQ(lines, 6);
  fs::remove(path);
}

TEST(FrameLog, WithoutAWritablePathItKeepsNothing) {
  for (const char* p : {static_cast<const char*>(nullptr), "", "/no/such/folder/log.txt"}) {
    tavro::FrameLog log(p);
    EXPECT_FALSE(log.open());
    log.add(500, true);
    EXPECT_EQ(log.summary().frames, 0);
  }
}

}  // namespace
