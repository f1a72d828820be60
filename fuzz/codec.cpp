// The relay protocol's codec, both directions: any bytes as a frame from a client (what the relay
// reads) and as a frame from the relay (what the game reads). Nothing may crash or run past the
// frame's limits, and a frame that decodes is one record: written again, it decodes to the same
// record (when the writing stays within the frame limit; a number may print longer than it came).

#include "protocol/codec.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "protocol/limits.h"

namespace {

using namespace tavro::protocol;

template <class Frame, class Decode>
void round_trip(const Frame& in, Decode decode) {
  if (!in.ok()) return;
  const std::string again = encode(in.message);
  if (again.size() > FRAME_BYTES) return;
  const Frame back = decode(again);
  FUZZ_CHECK(back.ok());
  FUZZ_CHECK(back.message == in.message);
  FUZZ_CHECK(encode(back.message) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  round_trip(decode_client(frame), [](std::string_view f) { return decode_client(f); });
  round_trip(decode_server(frame), [](std::string_view f) { return decode_server(f); });
  return 0;
}
