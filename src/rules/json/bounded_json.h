#pragma once
// JSON from outside the program (a saved race, a report kept in the settings file, a record a
// shared store holds), read in one pass, in time linear in its length, into a document of at most
// `max_values` values (every object, list, key, string, number, true, false and null counts one)
// nested at most `max_depth` deep. Larger or deeper input is refused before it is built: copying,
// printing and freeing a document recurse once per level, so a text of brackets would run the
// reader out of stack, and the library's filtering parser, the usual way to cap the depth, costs
// the square of a long list's length.
//
//   const nlohmann::json j = parse_json(text);  // j.is_discarded() when refused

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tavro {

struct JsonLimits {
  int max_depth = 32;
  std::size_t max_values = 100'000;
};

// The document, or a discarded value when `text` is not one JSON value within the limits.
nlohmann::json parse_json(std::string_view text, JsonLimits limits = {});

}  // namespace tavro
