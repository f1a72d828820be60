/*
 * Walks byte strings one character at a time through a single validity check that gives a
 * character's byte count, or 0. Counting and offset finding step one byte over whatever fails it,
 * so their indexes agree on the same string, while cleaning drops those bytes. Capitals are made
 * in place without changing the byte length.
 */
#include "engine/ui/utf8.h"

namespace eng::utf8 {

namespace {
// 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
std::size_t seq_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // not a lead byte
}

// Length of the well-formed character at `i`, or 0.
std::size_t valid_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t n = seq_len(b(i));
  // Must precede the loop, which reads ahead: a character cut off by the end of `s` counts as
  // malformed.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  if (n == 3) {
    unsigned c1 = b(i + 1);
    if (b(i) == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (b(i) == 0xED && c1 >= 0xA0) return 0;  // surrogate
  }
  if (n == 4) {
    unsigned c1 = b(i + 1);
    if (b(i) == 0xF0 && c1 < 0x90) return 0;
    if (b(i) == 0xF4 && c1 >= 0x90) return 0;
  }
  return n;
}
}  // namespace

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    std::size_t k = valid_at(s, i);
    i += k ? k : 1;
  }
  return n;
}

std::size_t offset(std::string_view s, std::size_t index) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < index && i < s.size(); ++n) {
    std::size_t k = valid_at(s, i);
    i += k ? k : 1;
  }
  return i;
}

std::string clean(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t k = valid_at(s, i);
    if (k == 0) {
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The second case is U+0080 to U+009F, control characters that take two bytes.
    bool control = (k == 1 && (c < 0x20 || c == 0x7F)) ||
                   (k == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0);
    if (!control) out.append(s.substr(i, k));
    i += k;
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto ch = static_cast<unsigned char>(out[i]);
    if (ch >= 'a' && ch <= 'z') {
      out[i] = static_cast<char>(ch - 'a' + 'A');
    } else if (ch == 0xC3 && i + 1 < out.size()) {
      auto n = static_cast<unsigned char>(out[i + 1]);
      // For example C3 A9 (é) becomes C3 89 (É). BF (ÿ) stays, as its capital lies outside this
      // range.
      if (n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace eng::utf8
