// The fast path for race traffic must never pass a frame the general JSON parser would refuse,
// nor one whose type a partner could read as anything but "r".

#include "relay_frame.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/codec.h"
#include "protocol/limits.h"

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
      // What the codec refuses, so that the partner's game would drop it: a number past a
      // double's range, a surrogate escape without its pair. Too small reads as zero there, and
      // is taken.
      {R"({"t":"r","d":{"s":[945,35,-1e999]}})", false},
      {R"({"t":"r","d":{"a":1)" + std::string(400, '0') + "}}", false},
      {R"({"t":"r","d":{"a":0.)" + std::string(400, '0') + "1e800}}", false},
      {R"({"t":"r","d":{"a":0.)" + std::string(400, '0') + "1e700}}", true},
      {R"({"t":"r","d":{"a":1e-999,"b":0.0e99999999999999999999,"c":1.7976931348623157e308}})",
       true},
      {R"({"t":"r","d":{"a":"\ud800"}})", false},
      {R"({"t":"r","d":{"a":"\udc00\ud800"}})", false},
      {R"({"t":"r","d":{"a":"\ud800\u0041"}})", false},
      {R"({"t":"r","d":{"a":"\ud83d\ude00"}})", true},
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

  // Each limit of the codec met exactly, then passed by one: what the relay forwards unread is
  // what the partner's game reads.
  auto empties = [](std::size_t n) {
    std::string f = R"({"t":"r","d":{"e":[)";
    for (std::size_t i = 0; i < n; ++i) f += i ? ",{}" : "{}";
    return f + "]}}";
  };
  auto nested = [](int levels) {  // the frame's own object the first of them
    const auto n = static_cast<std::size_t>(levels - 2);
    return R"({"t":"r","d":{"a":)" + std::string(n, '[') + std::string(n, ']') + "}}";
  };
  const std::size_t values = tavro::protocol::FRAME_VALUES;
  const int depth = tavro::protocol::MAX_DEPTH;
  const std::pair<std::string, bool> limits[] = {
      {empties(values - 7), true},
      {empties(values - 6), false},
      {nested(depth), true},
      {nested(depth + 1), false},
      {R"({"t":"r","d":{"a":")" + std::string(tavro::protocol::FRAME_BYTES - 22, 'x') + "\"}}",
       true},
      {R"({"t":"r","d":{"a":")" + std::string(tavro::protocol::FRAME_BYTES - 21, 'x') + "\"}}",
       false},
  };
  for (const auto& [frame, want] : limits) {
    EXPECT_EQ(is_relay_frame(frame), want) << frame.size();
    EXPECT_EQ(tavro::protocol::decode_server(frame).ok(), want) << frame.size();
  }
}

}  // namespace
}  // namespace relay
