#pragma once
// The wire form of the race records: SimEvent, RaceResult (inside "end") and SimSnapshot, as JSON
// objects with short keys and vectors as two-element lists [x, y]. This is what the online sync
// sends and the event log prints.
//
// Decoding takes whatever came off the network and never throws: numbers may arrive as floats
// (ids 7.0 mean 7; a fraction is dropped), unknown keys are ignored, and a record with a missing or
// mistyped field, an unknown kind, a number that is not finite or a result whose route number or
// stars are out of range decodes to std::nullopt.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "rules/sim_event.h"
#include "rules/sim_records.h"

namespace tavro {

nlohmann::json encode_event(const SimEvent& e);
std::optional<SimEvent> decode_event(const nlohmann::json& j);
// Parses one JSON text first; bad JSON decodes to std::nullopt too.
std::optional<SimEvent> decode_event_text(std::string_view text);

nlohmann::json encode_result(const RaceResult& r);
std::optional<RaceResult> decode_result(const nlohmann::json& j);

nlohmann::json encode_snapshot(const SimSnapshot& s);
std::optional<SimSnapshot> decode_snapshot(const nlohmann::json& j);

}  // namespace tavro
