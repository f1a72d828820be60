// A race's record, as the relay reads one from a report and the game from a "run" reply: any bytes
// as the compact form and as its base64 text. A record that decodes is the encoding of what it
// decodes to (the decoder promises one spelling per record), and it replays to an end or to a
// replay error, never into a fault, within the steps a race can hold.

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "rules/race_record.h"
#include "rules/race_replay.h"
#include "rules/route.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const RecordDecode& d : {decode_record(bytes), record_from_text(bytes)}) {
    if (!d) continue;
    const RaceRecord& r = d.record;
    FUZZ_CHECK(Route::seed_ok(r.seed));
    FUZZ_CHECK(r.pilot.size() <= static_cast<std::size_t>(RaceRecord::MAX_STEPS));
    FUZZ_CHECK(r.throws.size() <= static_cast<std::size_t>(RaceRecord::MAX_THROWS));
    const RecordDecode again = record_from_text(record_to_text(r));
    FUZZ_CHECK(again && again.record == r);
    const Replay replay = replay_record(r);
    FUZZ_CHECK(replay.result.route == r.route);
  }
  return 0;
}
