#include "protocol/names.h"

#include "protocol/limits.h"

namespace tavro::protocol {

namespace {

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The byte length of the UTF-8 sequence that starts with `c`; 0 for a byte no sequence starts
// with.
std::size_t seq_len(unsigned char c) {
  return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
}

// The first `max_chars` characters of a string `count_chars` accepted.
std::string_view first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < max_chars; ++n)
    i += seq_len(static_cast<unsigned char>(s[i]));
  return s.substr(0, i);
}

}  // namespace

std::optional<std::size_t> count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t len = seq_len(c);
    if (len == 0 || i + len > s.size()) return std::nullopt;
    if (len == 1 && (c < 0x20 || c == 0x7f)) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return std::nullopt;
    i += len;
    ++n;
  }
  return n;
}

std::string_view trim_blanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && is_blank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::optional<std::string> clean_name(std::string_view s, std::size_t max_chars) {
  const std::string_view out = trim_blanks(s);
  auto n = count_chars(out);
  if (!n || *n == 0 || *n > max_chars) return std::nullopt;
  return std::string(out);
}

std::optional<std::string> fit_name(std::string_view s, std::size_t max_chars) {
  if (!count_chars(s)) return std::nullopt;
  // Trim first (leading blanks do not count), then cut, then trim what the cut left.
  return clean_name(first_chars(trim_blanks(s), max_chars), max_chars);
}

std::optional<std::string> player_name(std::string_view typed) {
  return clean_name(typed, NAME_LEN);
}

std::optional<std::string> room_code(std::string_view typed) {
  std::string code;
  for (char ch : typed) {
    if (ch == ' ') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') return std::nullopt;
    code.push_back(ch);
  }
  if (code.size() != CODE_LEN) return std::nullopt;
  return code;
}

}  // namespace tavro::protocol
