/*
 * Converts event kinds to their wire names and back through one table.
 */
#include "rules/sim_event.h"

#include <array>

namespace tavro {

namespace {
// Indexed by the enum's value, so the order must follow EventKind: GoblinKo is 3 and finds
// "goblin_ko". Swapping two entries would still compile.
constexpr std::array<std::string_view, EVENT_KIND_COUNT> NAMES = {
    "throw",    "deliver",   "burn",  "goblin_ko", "hat",     "miss", "ball",
    "ball_hit", "ball_miss", "crash", "splash",    "respawn", "jump", "land",
    "turbo",    "depot",     "bank",  "finish",    "timeup",  "end",  "nogift"};
}  // namespace

std::string_view event_kind_name(EventKind k) {
  return NAMES[static_cast<size_t>(k)];
}

std::optional<EventKind> parse_event_kind(std::string_view s) {
  for (size_t i = 0; i < NAMES.size(); ++i) {
    if (NAMES[i] == s) return static_cast<EventKind>(i);
  }
  return std::nullopt;
}

}  // namespace tavro
