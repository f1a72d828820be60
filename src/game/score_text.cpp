/*
 * Groups an integer's digits in threes, handling the sign separately.
 */
#include "game/score_text.h"

namespace tavro {

std::string fmt_int(long long n) {
  unsigned long long a =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  // For 1234567, `lead` is 1, so dots precede indices 1 and 4.
  std::string digits = std::to_string(a);
  std::string out;
  int lead = static_cast<int>(digits.size() % 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (static_cast<int>(i) - lead) % 3 == 0) out += '.';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace tavro
