#pragma once
// The little UTF-8 arithmetic the widgets need: counting characters, finding where the n-th one
// starts, cleaning typed text (bad bytes and control characters dropped) before it goes into an
// entry, and the capitals of titles and codes.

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
// `s` in capitals: the ASCII letters and the accented Latin letters (U+00E0..U+00FE, bar the
// division sign) that Portuguese writes; everything else is kept as it is.
std::string upper(std::string_view s);

}  // namespace eng::utf8
