/*
 * Each seed joins the next issue number of a reserved block to fresh random low bits, and a new
 * block is reserved when the current one runs out.
 */
#include "seed_issue.h"

#include "entropy.h"

namespace relay {

static_assert(SeedIssue::LAST_BLOCK > 1000, "room for many blocks");
static_assert(((SeedIssue::LAST_BLOCK + 1) * SeedIssue::BLOCK << SeedIssue::RANDOM_BITS) - 1 <=
                  tavro::protocol::SEED_MAX,
              "the last seed of the last block is a seed");
static_assert((SeedIssue::BLOCK << SeedIssue::RANDOM_BITS) > 1'000'000,
              "seeds of the first block lie above the seeds of before");

SeedIssue::SeedIssue(Reserve reserve) : _reserve(std::move(reserve)) {
  if (!_reserve) {
    _counted = entropy::uniform(1, static_cast<std::uint32_t>(LAST_BLOCK / 2));
    _reserve = [this]() -> std::optional<std::int64_t> { return _counted++; };
  }
}

std::optional<tavro::protocol::Seed> SeedIssue::next() {
  // Both start at 0, so the first call reserves too; block 1 gives issues 65536 to 131071. A
  // failed reservation leaves them equal, and the next call tries again.
  if (_next == _end) {
    const auto block = _reserve();
    if (!block || *block < 1 || *block > LAST_BLOCK) return std::nullopt;
    _next = *block * BLOCK;
    _end = _next + BLOCK;
  }
  const std::int64_t issue = _next++;
  const std::int64_t low = entropy::uniform(0, (1u << RANDOM_BITS) - 1);
  return (issue << RANDOM_BITS) | low;
}

}  // namespace relay
