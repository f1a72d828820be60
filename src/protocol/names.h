#pragma once
// The rules for the names people type: a player's name, a team in the ranking and a room code.
// The relay applies them to what a client sends and the game to what the player types before it
// is stored or sent, so a name the game accepts is one the relay accepts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::protocol {

// The characters of a UTF-8 string; nullopt when it is malformed or holds a control character.
std::optional<std::size_t> count_chars(std::string_view s);
// `s` without the blanks (space, tab, line breaks) at either end.
std::string_view trim_blanks(std::string_view s);
// `s` trimmed, when it is valid UTF-8 without control characters and holds 1 to `max_chars`
// characters.
std::optional<std::string> clean_name(std::string_view s, std::size_t max_chars);
// The most of `s` that `clean_name` accepts: trimmed, cut to `max_chars` characters; nullopt when
// nothing usable is left (malformed UTF-8 or control characters are never cut around).
std::optional<std::string> fit_name(std::string_view s, std::size_t max_chars);
// A player's name as typed, ready to store and send; nullopt when it cannot be one.
std::optional<std::string> player_name(std::string_view typed);
// A room code as typed ("abcd", " AB CD "): spaces dropped, letters upper-cased; nullopt unless
// exactly CODE_LEN letters A to Z are left.
std::optional<std::string> room_code(std::string_view typed);

}  // namespace tavro::protocol
