// The name rules both ends apply: what the settings screen stores is what the relay accepts.

#include "protocol/names.h"

#include <gtest/gtest.h>

#include "protocol/limits.h"

namespace tavro::protocol {
namespace {

TEST(ProtocolNames, PlayerNamesAreTrimmedAndCountedInCharacters) {
  struct Case {
    const char* typed;
    std::optional<std::string> name;
  };
  // The literal holding \x01 is split because b is a hex digit: joined, the escape would read as
  // \x1b and the letter would be gone.
  const Case cases[] = {
      {"  Bibi Neve  ", "Bibi Neve"},
      {"\tAna\r\n", "Ana"},
      {"ÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇ"},  // 14 characters, 28 bytes
      {"abcdefghijklmn", "abcdefghijklmn"},
      {"abcdefghijklmno", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"a\x01"
       "b",
       std::nullopt},
      {"\xff\xfe", std::nullopt},
      {"caf\xc3", std::nullopt},  // cut inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(player_name(c.typed), c.name) << c.typed;
}

TEST(ProtocolNames, FittingCutsLongNamesAndNeverMendsBrokenOnes) {
  // The first 14 characters end in the space after Eduarda, so the cut name is trimmed again and
  // comes out at 13.
  EXPECT_EQ(fit_name("  Maria Eduarda da Silva ", NAME_LEN), "Maria Eduarda");
  EXPECT_EQ(fit_name("ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", NAME_LEN), "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇ");
  // Leading spaces go before the count; cutting first would leave only blanks and so no name.
  EXPECT_EQ(fit_name(std::string(100, ' ') + "Ana", NAME_LEN), "Ana");
  EXPECT_EQ(fit_name("   ", NAME_LEN), std::nullopt);
  EXPECT_EQ(fit_name("Ana\x07", NAME_LEN), std::nullopt);
}

TEST(ProtocolNames, RoomCodesAsTyped) {
  EXPECT_EQ(room_code("abcd"), "ABCD");
  // Spaces inside the code are dropped too, before its length is judged.
  EXPECT_EQ(room_code(" AB CD "), "ABCD");
  EXPECT_EQ(room_code("ABC"), std::nullopt);
  EXPECT_EQ(room_code("ABCDE"), std::nullopt);
  // Four characters long, so it is the 9 that gets it refused.
  EXPECT_EQ(room_code("AB9C"), std::nullopt);
  EXPECT_EQ(room_code("ÇBCD"), std::nullopt);
}

}  // namespace
}  // namespace tavro::protocol
