#pragma once
// The server's random draws. Tokens let a returning player take back its place, so they come
// from the operating system's cryptographic generator (through OpenSSL); room codes, player ids and
// seeds use the same source, which costs nothing at this rate and keeps codes unguessable.

#include <cstdint>
#include <string>

namespace relay::entropy {

// 128 random bits as 32 lower-case hexadecimal digits.
std::string token();
// Four upper-case letters A..Z.
std::string room_code();
// A uniform integer in [lo, hi].
std::uint32_t uniform(std::uint32_t lo, std::uint32_t hi);
// A player's id: uniform in [1, 2^53 - 1], so that two drawn anywhere, at any time, do not meet.
std::int64_t player_id();

}  // namespace relay::entropy
