/*
 * Turns the bytes that `fill` draws into tokens, ids, letters and ranged integers. `room_code`
 * goes through `uniform`, which goes through `u32`, while `token` and `player_id` take their bytes
 * directly.
 */
#include "entropy.h"

#include <openssl/rand.h>

#include <array>
#include <random>

namespace relay::entropy {

namespace {

void fill(unsigned char* out, int n) {
  if (RAND_bytes(out, n) == 1) return;
  // OpenSSL's generator only fails when the system has no entropy source at all; the kernel's
  // generator is the same source, read directly.
  std::random_device dev;
  for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(dev());
}

std::uint32_t u32() {
  std::array<unsigned char, 4> b{};
  fill(b.data(), 4);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}

}  // namespace

std::string token() {
  std::array<unsigned char, 16> b{};
  fill(b.data(), static_cast<int>(b.size()));
  static const char* HEX = "0123456789abcdef";
  std::string s;
  s.reserve(32);
  for (unsigned char c : b) {
    s.push_back(HEX[c >> 4]);
    s.push_back(HEX[c & 15]);
  }
  return s;
}

std::uint32_t uniform(std::uint32_t lo, std::uint32_t hi) {
  // Needs lo <= hi. The sum is done in 64 bits because the full range has a span of 2^32. For 26
  // letters the limit is 4294967274, so the top 22 values are drawn again.
  const std::uint64_t span = std::uint64_t(hi) - lo + 1;
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = (std::uint64_t(1) << 32) / span * span;
  for (;;) {
    std::uint64_t r = u32();
    if (r < limit) return lo + static_cast<std::uint32_t>(r % span);
  }
}

std::int64_t player_id() {
  for (;;) {
    std::array<unsigned char, 8> b{};
    fill(b.data(), static_cast<int>(b.size()));
    std::uint64_t r = 0;
    for (unsigned char c : b) r = r << 8 | c;
    // Keeps 53 bits, which a double holds exactly, as `fields::integer` reads numbers through one.
    // Zero is drawn again.
    r &= (std::uint64_t{1} << 53) - 1;
    if (r != 0) return static_cast<std::int64_t>(r);
  }
}

std::string room_code() {
  std::string s(4, 'A');
  for (char& c : s) c = static_cast<char>('A' + uniform(0, 25));
  return s;
}

}  // namespace relay::entropy
