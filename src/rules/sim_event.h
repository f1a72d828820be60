#pragma once
// One thing that happened in a race, as the simulation reports it to the race loop, the effects,
// the online partner and the event log. `k` names the kind; the other fields are those the kind
// carries (listed beside each kind) and keep their defaults otherwise. Vectors are values at the
// moment of the event. "nogift" is never emitted by the simulation: the host adds it when it
// refuses a partner's throw, and the mirror replays it like the rest.

#include <optional>
#include <string_view>

#include "rules/route_records.h"
#include "rules/sim_records.h"
#include "rules/vec2.h"

namespace tavro {

enum class EventKind {
  Throw,     // id, from, to, T
  Deliver,   // id, h, pos, pts, combo, air, star
  Burn,      // id, h, pos
  GoblinKo,  // id, g, pos
  Hat,       // id, o, pos
  Miss,      // id, pos
  Ball,      // id, from, to, T
  BallHit,   // id, pos, lost
  BallMiss,  // id, pos
  Crash,     // kind, id, pos, lost
  Splash,    // pos, lost
  Respawn,
  Jump,
  Land,
  Turbo,
  Depot,   // id, add
  Bank,    // pos
  Finish,  // bonus
  Timeup,
  End,     // result
  NoGift,  // id
};
constexpr int EVENT_KIND_COUNT = 21;

// The wire name of a kind ("throw", "goblin_ko", "nogift", ...), and back.
std::string_view event_kind_name(EventKind k);
std::optional<EventKind> parse_event_kind(std::string_view s);

struct SimEvent {
  SimEvent() = default;
  // Implicit on purpose: an event without fields is written {EventKind::Jump}.
  SimEvent(EventKind kind) : k(kind) {}

  EventKind k = EventKind::Miss;
  int id = 0;  // flight, snowball, obstacle or depot id
  int h = 0;   // house id
  int g = 0;   // goblin id
  int o = 0;   // snowman id
  Vec2 pos;
  Vec2 from;
  Vec2 to;
  double T = 0.0;
  int pts = 0;
  int combo = 0;
  bool air = false;
  bool star = false;
  ObstacleKind kind = ObstacleKind::Rock;
  int lost = 0;
  int add = 0;
  int bonus = 0;
  RaceResult result;

  bool operator==(const SimEvent&) const = default;
};

}  // namespace tavro
