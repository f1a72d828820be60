#pragma once
// A race saved to a file, as the tools write it and `tavro-sim --verify` reads it:
//   {"route": 1, "seed": 42, "record": "<base64 of the record>", "result": {<the result>}}
// The route and seed are the record's own, repeated for a reader; a file where they disagree
// with the record, or whose record or result does not decode, is refused with the reason.

#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace tavro
