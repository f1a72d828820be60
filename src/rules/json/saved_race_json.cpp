/*
 * Turns a race into one JSON object and back, with the record as text and the result as nested
 * JSON. Decoding text checks its size, parses it within limits, then checks the fields; the first
 * failure sets the error and ends it.
 */
#include "rules/json/saved_race_json.h"

#include "rules/json/bounded_json.h"
#include "rules/json/sim_event_json.h"

namespace tavro {

using nlohmann::json;

json encode_saved_race(const RaceRecord& record, const RaceResult& result) {
  return {{"route", record.route},
          {"seed", record.seed},
          {"record", record_to_text(record)},
          {"result", encode_result(result)}};
}

SavedRace decode_saved_race(const json& j) {
  SavedRace s;
  if (!j.is_object()) return s.error = "not a JSON object", s;
  const auto text = j.find("record");
  if (text == j.end() || !text->is_string()) return s.error = "no record text", s;
  const RecordDecode d = record_from_text(text->get_ref<const std::string&>());
  if (!d) return s.error = "record " + std::string(record_error_name(d.error)), s;
  // Kept before the later checks, so a refused file may still return a filled record.
  s.record = d.record;
  const auto route = j.find("route");
  const auto seed = j.find("seed");
  // Only integer JSON numbers pass: a route written 1.0 is refused even when the record's is 1.
  if (route == j.end() || !route->is_number_integer() || *route != s.record.route ||
      seed == j.end() || !seed->is_number_integer() || *seed != s.record.seed) {
    return s.error = "route or seed differ from the record's", s;
  }
  const auto result = j.find("result");
  const auto r = result == j.end() ? std::nullopt : decode_result(*result);
  if (!r) return s.error = "no result", s;
  s.result = *r;
  return s;
}

SavedRace decode_saved_race_text(std::string_view text) {
  SavedRace s;
  if (text.size() > SAVED_RACE_BYTES) return s.error = "longer than a saved race", s;
  // A saved race nests three deep: the object, its result and the result's stats.
  const json j = parse_json(text, {.max_depth = 8, .max_values = 1000});
  if (j.is_discarded()) return s.error = "not JSON", s;
  return decode_saved_race(j);
}

}  // namespace tavro
