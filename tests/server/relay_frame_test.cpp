// The fast path for race traffic must never pass a frame the general JSON parser would refuse,
// nor one whose type a partner could read as anything but "r".

#include "relay_frame.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace relay {
namespace {

TEST(RelayFrame, PassesOnlyWellFormedRelayObjects) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"t":"r","d":{}})", true},
      {R"({"d":{"k":"s","p":[1.5,-2e3],"n":null,"b":true,"s":"\u00e9\n","o":{"a":[]}},"t":"r"})",
       true},
      {" {\"d\" : {\"x\":\"ção\"} , \"t\" : \"r\" } ", true},
      {R"({"t":"r"})", false},                          // no "d"
      {R"({"t":"r","d":[1]})", false},                  // "d" not an object
      {R"({"t":"r","d":{},"x":1})", false},             // extra key
      {R"({"t":"r","d":{},"t":"start"})", false},       // "t" twice
      {R"({"t":"r","d":{},"\u0074":"start"})", false},  // escaped key
      {R"({"t":"\u0072","d":{}})", false},
      {R"({"t":"s","d":{}})", false},
      {R"({"t":"r","d":{}}x)", false},
      {R"({"t":"r","d":{},})", false},
      {R"({"t":"r","d":{"a":01}})", false},
      {R"({"t":"r","d":{"a":1.}})", false},
      {R"({"t":"r","d":{"a":-}})", false},
      {R"({"t":"r","d":{"a":"\x"}})", false},
      {R"({"t":"r","d":{"a":"\u12"}})", false},
      {R"({"t":"r","d":{"a":tru}})", false},
      {R"({"t":"r","d":{"a":[1,]}})", false},
      {R"({"t":"r","d":{"a" 1}})", false},
      {R"({"t":"r","d":{"a":1)", false},
      {"{\"t\":\"r\",\"d\":{\"a\":\"\x01\"}}", false},
      {"{\"t\":\"r\",\"d\":{\"a\":\"\xC0\xAF\"}}", false},      // overlong
      {"{\"t\":\"r\",\"d\":{\"a\":\"\xED\xA0\x80\"}}", false},  // surrogate
      {"{\"t\":\"r\",\"d\":{\"a\":\"\xF5\x80\x80\x80\"}}", false},
      {"{\"t\":\"r\",\"d\":{\"a\":\"\xE2\x82\"}}", false},  // cut short
      {std::string(100, '['), false},
      {"", false},
  };
  for (const auto& [frame, want] : cases) {
    EXPECT_EQ(is_relay_frame(frame), want) << frame;
    if (want) {
      auto j = nlohmann::json::parse(frame, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << frame;
      EXPECT_EQ(j["t"], "r");
    }
  }
  std::string deep = R"({"t":"r","d":)";
  for (int i = 0; i < 200; ++i) deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < 200; ++i) deep += "}";
  deep += "}";
  EXPECT_FALSE(is_relay_frame(deep));  // too deep for the fast path; the general path decides
}

}  // namespace
}  // namespace relay
