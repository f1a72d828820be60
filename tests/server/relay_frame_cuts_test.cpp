// Race frames come from the network as any bytes at all. The fast path's scanner must judge
// every cut and every altered byte of a real frame without reading outside it (the sanitizer
// build sees each candidate in a buffer of exactly its size), and whatever it passes must be a
// relay frame by the general parser's reading too.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>

#include "relay_frame.h"

namespace relay {
namespace {

// The general parser's verdict: one object of exactly "t": "r" and an object "d".
bool parser_says_relay(std::string_view s) {
  const auto j = nlohmann::json::parse(s, nullptr, false);
  return !j.is_discarded() && j.is_object() && j.size() == 2 && j.contains("t") && j["t"] == "r" &&
         j.contains("d") && j["d"].is_object();
}

// `s` alone in a heap block of its exact size, so one byte read past it is a fault.
bool judged_alone(std::string_view s) {
  auto buf = std::make_unique<char[]>(s.size());
  std::copy(s.begin(), s.end(), buf.get());
  return is_relay_frame({buf.get(), s.size()});
}

const std::string FRAMES[] = {
    R"({"t":"r","d":{"k":"s","p":[1.5,-2e3,0.25e-1],"n":null,"b":false,"s":"a\"\\\/\u00e9"}})",
    " {\"d\" : {\"x\":\"ção\", \"o\":{\"a\":[[],{}]}} , \"t\" : \"r\" } ",
    R"({"t":"r","d":{"ev":[{"k":"deliver","h":12,"pts":150}],"t":31.25}})",
};

TEST(RelayFrameCuts, EveryPrefixIsRefusedAndOnlyTheWholeFramePasses) {
  for (const std::string& f : FRAMES) {
    ASSERT_TRUE(judged_alone(f)) << f;
    std::string_view whole = f;
    // Trailing blanks may go; anything shorter than the closing brace is not an object.
    const std::size_t closing = whole.find_last_of('}');
    for (std::size_t n = 0; n <= closing; ++n)
      EXPECT_FALSE(judged_alone(whole.substr(0, n))) << n << ": " << whole.substr(0, n);
  }
}

TEST(RelayFrameCuts, AlteredBytesNeverPassWhatTheParserRefuses) {
  std::mt19937 rng(20261230);
  std::uniform_int_distribution<int> byte(0, 255);
  int passed = 0;
  for (const std::string& f : FRAMES) {
    for (std::size_t i = 0; i < f.size(); ++i) {
      for (int k = 0; k < 24; ++k) {
        std::string m = f;
        m[i] = static_cast<char>(byte(rng));
        if (judged_alone(m)) {
          ++passed;
          EXPECT_TRUE(parser_says_relay(m)) << i << ": " << m;
        }
      }
      std::string cut = f;
      cut.erase(i, 1);
      if (judged_alone(cut)) {
        EXPECT_TRUE(parser_says_relay(cut)) << cut;
      }
    }
  }
  EXPECT_GT(passed, 0) << "some changes (inside strings and numbers) keep a valid frame";
}

}  // namespace
}  // namespace relay
