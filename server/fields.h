#pragma once
// Checked reads of the fields of an incoming message. Every value a client sends passes through
// one of these before the lobby uses it; a wrong type or a value out of range gives nullopt.
// Numbers may arrive as floats and are truncated, as the game does on its side.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace relay::fields {

// The integer part of a finite number in [lo, hi].
std::optional<std::int64_t> integer(const nlohmann::json& msg, std::string_view key,
                                    std::int64_t lo, std::int64_t hi);
// A string field, as sent.
std::optional<std::string> text(const nlohmann::json& msg, std::string_view key);
// `s` without surrounding white space, when it is valid UTF-8 without control characters and
// holds 1 to `max_chars` characters.
std::optional<std::string> clean_name(const std::string& s, std::size_t max_chars);
// The most of `s` that `clean_name` accepts: trimmed, cut to `max_chars` characters; nullopt when
// nothing usable is left (malformed UTF-8 or control characters are never cut around).
std::optional<std::string> fit_name(const std::string& s, std::size_t max_chars);

}  // namespace relay::fields
