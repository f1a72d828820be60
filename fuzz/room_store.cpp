// The records the relay keeps of its rooms and players (in its SQLite file, or in Redis shared by
// every instance, where any of them may have written one): any bytes as a room and as a player.
// A record that is taken writes back as one that reads the same.

#include "room_store.h"

#include <cstdint>
#include <string>

#include "fuzz_check.h"

using namespace relay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto room = decode_room(text)) {
    const std::string again = encode_room(*room);
    const auto back = decode_room(again);
    FUZZ_CHECK(back && encode_room(*back) == again);
  }
  if (const auto player = decode_player(text)) {
    const std::string again = encode_player(*player);
    const auto back = decode_player(again);
    FUZZ_CHECK(back && encode_player(*back) == again);
  }
  return 0;
}
