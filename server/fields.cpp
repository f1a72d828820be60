/*
 * Reads fields out of a JSON message and tidies names, answering nullopt for whatever does not
 * fit. Both name functions rest on `count_chars`, which validates the bytes as it counts.
 * `fit_name` shortens a name and passes it through `clean_name` twice, so its result meets the
 * same rules.
 */
#include "fields.h"

#include <cmath>

namespace relay::fields {

std::optional<std::int64_t> integer(const nlohmann::json& msg, std::string_view key,
                                    std::int64_t lo, std::int64_t hi) {
  auto it = msg.find(key);
  if (it == msg.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  // Truncation comes before the range check: with a range of 0 to 3, 3.9 is taken as 3 and -0.5 as
  // 0.
  const double t = std::trunc(d);
  if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::optional<std::string> text(const nlohmann::json& msg, std::string_view key) {
  auto it = msg.find(key);
  if (it == msg.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Counts the characters of a UTF-8 string; nullopt when it is malformed or holds a control
// character.
std::optional<std::size_t> count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte such
    // as 0x80 matches nothing and gives 0.
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    // A character cut short by the end of the string is refused here, before the loop below reads
    // its later bytes.
    if (len == 0 || i + len > s.size()) return std::nullopt;
    if (len == 1 && (c < 0x20 || c == 0x7f)) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return std::nullopt;
    i += len;
    ++n;
  }
  return n;
}

}  // namespace

std::optional<std::string> clean_name(const std::string& s, std::size_t max_chars) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && is_space(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out = s.substr(b, e - b);
  // Counted after the trim, so a tab at either end is dropped while one inside the name refuses
  // it.
  auto n = count_chars(out);
  if (!n || *n == 0 || *n > max_chars) return std::nullopt;
  return out;
}

std::optional<std::string> fit_name(const std::string& s, std::size_t max_chars) {
  // The whole string is validated first, so the loops below can trust each lead byte and never
  // split a character.
  if (!count_chars(s)) return std::nullopt;
  std::string cut;
  std::size_t n = 0;
  // The 64 extra characters leave room for leading spaces, and bound the copy for a very long
  // input.
  for (std::size_t i = 0; i < s.size() && n < max_chars + 64;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    cut.append(s, i, len);
    i += len;
    ++n;
  }
  // Trim first (leading spaces do not count), then cut, then trim what the cut left.
  auto trimmed = clean_name(cut, cut.size());
  // `cut.size()` is in bytes, never fewer than the characters, so the length limit cannot refuse
  // here.
  if (!trimmed) return std::nullopt;
  std::string out;
  n = 0;
  for (std::size_t i = 0; i < trimmed->size() && n < max_chars; ++n) {
    const unsigned char c = static_cast<unsigned char>((*trimmed)[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    out.append(*trimmed, i, len);
    i += len;
  }
  // Cutting "abc def" to 4 characters leaves "abc ", which becomes "abc".
  return clean_name(out, max_chars);
}

}  // namespace relay::fields
