#pragma once
// A race saved to a file, as the tools write it and `tavro-sim --verify` reads it:
//   {"route": 1, "seed": 42, "record": "<base64 of the record>", "result": {<the result>}}
// The route and seed are the record's own, repeated for a reader; a file where they disagree
// with the record, or whose record or result does not decode, is refused with the reason. A file
// is read whole, so a reader takes at most SAVED_RACE_BYTES of it (a race's record is far below).

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "rules/race_record.h"
#include "rules/sim_records.h"

namespace tavro {

nlohmann::json encode_saved_race(const RaceRecord& record, const RaceResult& result);

struct SavedRace {
  RaceRecord record;
  RaceResult result;  // what the race gave when it was played
  std::string error;  // empty when the file decoded
  explicit operator bool() const { return error.empty(); }
};
SavedRace decode_saved_race(const nlohmann::json& j);
// The file's text: refused too when it is no JSON, is longer than SAVED_RACE_BYTES or nests
// deeper than a saved race does.
constexpr std::size_t SAVED_RACE_BYTES = 1024 * 1024;
SavedRace decode_saved_race_text(std::string_view text);

}  // namespace tavro
