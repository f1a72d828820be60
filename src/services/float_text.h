#pragma once
// Numbers in the settings file as text: the shortest decimal that reads back to the same value,
// and a strict reader (the whole text, no leading sign or space, no hexadecimal, finite or not
// as written). The standard library's to_chars/from_chars do it where they exist for floating
// point; the browser's older one lacks them, and there printf and strtod stand in.

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

std::string shortest_text(double v);
std::string shortest_text(float v);
// The whole of `s` as a double; nullopt when anything is left over or it is no number.
std::optional<double> read_double(std::string_view s);

}  // namespace tavro
