// The relay's fast path for race traffic: a frame its scanner lets through is forwarded to the
// partner byte for byte, unread. So whatever it lets through must be what it promises, checked
// here against the JSON library and the protocol's codec: one well-formed object with exactly
// "t": "r" and an object "d", which the partner's game reads (and a relay's reader would too).

#include "relay_frame.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_check.h"
#include "protocol/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  if (!relay::is_relay_frame(frame)) return 0;
  // The scanner caps the nesting, so the library's own parser is safe to run here.
  const auto j = nlohmann::json::parse(frame, nullptr, false);
  FUZZ_CHECK(!j.is_discarded());
  FUZZ_CHECK(j.is_object() && j.size() == 2);
  FUZZ_CHECK(j.contains("t") && j["t"] == "r");
  FUZZ_CHECK(j.contains("d") && j["d"].is_object());
  const auto to_partner = tavro::protocol::decode_server(frame);
  FUZZ_CHECK(to_partner.ok() && std::holds_alternative<tavro::protocol::Relay>(to_partner.message));
  FUZZ_CHECK(tavro::protocol::decode_client(frame).ok());
  return 0;
}
