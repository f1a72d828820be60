#pragma once
// The one reader of message fields. Every value either end takes from the other passes through
// one of these: a missing key, a wrong type or a value out of range gives nullopt, never an
// exception. Ids, routes, seeds and scores are whole numbers: one may arrive written as a float
// (7.0) and is that number, but a fraction is refused, never cut (a "start" for route 2.5 is no
// start for route 2).
//
// Each reader takes the enclosing object and a key; `value_*` read a value already in hand (an
// element of a list).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::protocol::fields {

// A finite number.
std::optional<double> value_number(const nlohmann::json& v);
// A whole number in [lo, hi] (7 or 7.0; not 7.5).
std::optional<std::int64_t> value_integer(const nlohmann::json& v, std::int64_t lo,
                                          std::int64_t hi);

std::optional<double> number(const nlohmann::json& obj, std::string_view key);
std::optional<std::int64_t> integer(const nlohmann::json& obj, std::string_view key,
                                    std::int64_t lo, std::int64_t hi);
// `integer` narrowed to an int, for ranges that fit one.
std::optional<int> small_int(const nlohmann::json& obj, std::string_view key, int lo, int hi);
std::optional<bool> boolean(const nlohmann::json& obj, std::string_view key);
// A string of at most `max_bytes` bytes, as sent.
std::optional<std::string> text(const nlohmann::json& obj, std::string_view key,
                                std::size_t max_bytes);
// A string that `clean_name` accepts with `max_chars`, trimmed.
std::optional<std::string> name(const nlohmann::json& obj, std::string_view key,
                                std::size_t max_chars);
// The object or the list under `key`, or null.
const nlohmann::json* object(const nlohmann::json& obj, std::string_view key);
const nlohmann::json* list(const nlohmann::json& obj, std::string_view key);
// Whatever is under `key`, or null when the key is missing.
const nlohmann::json* any(const nlohmann::json& obj, std::string_view key);

}  // namespace tavro::protocol::fields
