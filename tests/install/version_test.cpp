// Every program the project builds answers `--version` with its name and the version the game's
// menu shows (the engine's), and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "engine/system.h"

namespace {

TEST(Programs, EachAnswersVersionWithTheMenusVersion) {
  for (const char* program :
       {"zuzida-tavro", "tavro-relay", "tavro-sim", "race-shot", "world-shot", "shell-shot",
        "ui-gallery", "engine-demo", "tavro-sfx-wav", "tavro-manual",
#ifdef TAVRO_WITH_LOAD_TOOL
        "relay-load"
#endif
       }) {
    SCOPED_TRACE(program);
    const std::string cmd = "'" + std::string(TAVRO_BIN_DIR) + "/" + program + "' --version";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), int(buf.size()), p)) out += buf.data();
    const int st = pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(out, std::string(program) + " " + eng::version() + "\n");
  }
}

}  // namespace
