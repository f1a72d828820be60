// The game's words for the relay's refusals: one text for each code, none shared, and a text of
// its own for a code this build does not know.

#include "services/refusal_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavro {
namespace {

using protocol::RefusalCode;

TEST(RefusalText, EveryCodeHasWordsOfItsOwn) {
  std::set<std::string_view> texts;
  for (int i = 0; !protocol::refusal_code_name(static_cast<RefusalCode>(i)).empty(); ++i) {
    const auto code = static_cast<RefusalCode>(i);
    const std::string_view text = refusal_text(code);
    EXPECT_FALSE(text.empty()) << protocol::refusal_code_name(code);
    EXPECT_TRUE(texts.insert(text).second) << text;
    EXPECT_EQ(text.back(), '.') << text;
  }
  EXPECT_EQ(refusal_text(protocol::refusal_code_from("a_newer_rule")),
            refusal_text(RefusalCode::Unknown));
  EXPECT_EQ(refusal_text(RefusalCode::RoomFull), "A sala está cheia.");
}

}  // namespace
}  // namespace tavro
