#pragma once
// The seeds the relay hands out, for local races ("seed") and for rooms' races ("start"): none is
// ever handed out twice, so a ranked run's seed can never come back to anyone, and a run copied
// from the ranking has no race left to be ranked on.
//
// A seed is an issue number, counted up, above RANDOM_BITS random bits: the count keeps seeds
// apart, the random part keeps the next one unknown until it comes (a route nobody knew before its
// race cannot have been rehearsed). Issue numbers come in blocks of BLOCK, each reserved durably by
// the ranking's store before its first seed goes out (`RankStore::reserve_seed_block`): relays
// sharing a ranking draw from blocks of their own, and a relay started again takes a fresh one,
// so seeds never repeat across instances or restarts either. Block numbers start at 1, so every
// seed lies above the million that seeds ran to before.
//
// Without a store (a lobby of tests) the blocks are counted from a random one, which keeps seeds
// apart within the process.

#include <cstdint>
#include <functional>
#include <optional>

#include "protocol/limits.h"

namespace relay {

class SeedIssue {
 public:
  static constexpr int RANDOM_BITS = 20;
  static constexpr std::int64_t BLOCK = std::int64_t{1} << 16;
  // Block numbers run 1..LAST_BLOCK, so every seed fits in the protocol's range.
  static constexpr std::int64_t LAST_BLOCK = (tavro::protocol::SEED_MAX >> RANDOM_BITS) / BLOCK - 1;
  // The number of a block nobody else has or will have; none when the store could not say.
  using Reserve = std::function<std::optional<std::int64_t>()>;

  // Without `reserve`, blocks are counted here.
  explicit SeedIssue(Reserve reserve = {});
  SeedIssue(const SeedIssue&) = delete;
  SeedIssue& operator=(const SeedIssue&) = delete;

  // A seed never handed out before; none when no block could be reserved (or all are used).
  std::optional<tavro::protocol::Seed> next();

 private:
  Reserve _reserve;
  std::int64_t _next = 0;     // the next issue number of the block held
  std::int64_t _end = 0;      // past the block's last
  std::int64_t _counted = 0;  // the last block counted here, without a store
};

}  // namespace relay
