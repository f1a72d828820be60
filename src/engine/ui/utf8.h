#pragma once
// The little UTF-8 arithmetic the text entry needs: counting characters, finding where the n-th
// one starts, and cleaning typed text (bad bytes and control characters dropped) before it goes
// into an entry.

#include <cstddef>
#include <string>
#include <string_view>

namespace eng::utf8 {

// Characters in `s` (a stray byte counts as one).
std::size_t length(std::string_view s);
// Byte offset of character `index` (the end for an index past it).
std::size_t offset(std::string_view s, std::size_t index);
// Well-formed characters of `s` without control characters (tabs and line breaks included).
std::string clean(std::string_view s);

}  // namespace eng::utf8
