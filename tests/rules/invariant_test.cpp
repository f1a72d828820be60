// A broken invariant stops a checked build at the breach, saying where and what; TAVRO_ALWAYS is
// the condition's value wherever it holds.

#include "rules/invariant.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(Invariant, ABreachStopsACheckedBuildAndNamesIt) {
#if defined(TAVRO_CHECKED) && TAVRO_CHECKED
  const int members = 3;
  EXPECT_DEATH(TAVRO_INVARIANT(members <= 2, "a room of two at most"),
               "invariant broken: members <= 2 \\(a room of two at most\\)");
  EXPECT_DEATH((void)TAVRO_ALWAYS(members == 2), "invariant broken: members == 2");
  EXPECT_TRUE(TAVRO_ALWAYS(members == 3));
#else
  GTEST_SKIP() << "invariants are checked in the test command's build (-DTAVRO_CHECKED=ON)";
#endif
}

}  // namespace
}  // namespace tavro
