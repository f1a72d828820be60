// What the relay reads from Redis: any bytes as the server's replies, framed by hiredis's reader
// as the store's connections frame them, then read by the store's own readers (a record's text, a
// pushed message) and, for a record, by its decoders.

#include <hiredis/hiredis.h>

#include <cstdint>

#include "fuzz_check.h"
#include "redis_room_store.h"
#include "room_store.h"

using namespace relay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  redisReader* reader = redisReaderCreate();
  FUZZ_CHECK(reader);
  if (redisReaderFeed(reader, reinterpret_cast<const char*>(data), size) == REDIS_OK) {
    void* raw = nullptr;
    for (int n = 0; n < 64 && redisReaderGetReply(reader, &raw) == REDIS_OK && raw; ++n) {
      const auto* reply = static_cast<const redisReply*>(raw);
      const std::string text = reply_text(reply);
      decode_room(text);
      decode_player(text);
      if (const auto m = reply_message(reply)) decode_player(*m);
      freeReplyObject(raw);
      raw = nullptr;
    }
  }
  redisReaderFree(reader);
  return 0;
}
