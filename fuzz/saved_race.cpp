// A saved race file, as `tavro-sim --verify` and `race-shot --watch` read it: any bytes. One that
// is taken holds a record and a result that write back to a file read the same, and its record
// replays without a fault.

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "rules/json/saved_race_json.h"
#include "rules/race_replay.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SavedRace saved = decode_saved_race_text(text);
  if (!saved) {
    FUZZ_CHECK(!saved.error.empty());
    return 0;
  }
  const SavedRace again =
      decode_saved_race_text(encode_saved_race(saved.record, saved.result).dump());
  FUZZ_CHECK(again);
  FUZZ_CHECK(again.record == saved.record && again.result == saved.result);
  replay_record(saved.record);
  return 0;
}
