/*
 * Turns the race traffic between host and guest into compact JSON and back, refusing values a race
 * could not hold. One table, WIRE, fixes the order and scale of the snapshot's numbers, and both
 * directions walk it, so they agree by position alone. Incoming data passes first a check of kind,
 * then of shape, then of range; fits_route is a separate, stricter check of an event against a
 * known route. A shortened snapshot makes sense only beside the base it was written against, so
 * sender and receiver must each keep the last one as the wire carried it.
 */
#include "game/online_payload.h"

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "protocol/fields.h"
#include "rules/json/sim_event_json.h"
#include "rules/race_sim.h"

namespace tavro {

using nlohmann::json;

namespace {

// Two hundredths of a unit is far below what the eye or the rules notice, and keeps the numbers
// short on the wire.
double short_num(double v) {
  return std::round(v * 100.0) / 100.0;
}

json vec(Vec2 v) {
  return json::array({short_num(v.x), short_num(v.y)});
}

// Reads what vec writes: exactly two numbers. `out` is written only once both have passed, so a
// refused pair leaves it as it was.
bool read_vec(const json& d, const char* key, Vec2& out) {
  const json* v = protocol::fields::list(d, key);
  if (!v || v->size() != 2) return false;
  auto x = protocol::fields::value_number((*v)[0]);
  auto y = protocol::fields::value_number((*v)[1]);
  // A float holds about 3.4e38; anything past it would turn into an infinity on the way in.
  constexpr double LIMIT = 1e30;
  if (!x || !y || std::abs(*x) > LIMIT || std::abs(*y) > LIMIT) return false;
  out = Vec2{*x, *y};
  return true;
}

bool read_id(const json& d, const char* key, int& out) {
  auto v = protocol::fields::small_int(d, key, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max());
  if (v) out = *v;
  return v.has_value();
}

// Both limits are inclusive, and a NaN coordinate fails the comparison, so it counts as not near.
bool near(Vec2 v) {
  return std::abs(v.x) <= OnlinePayload::MAX_COORD && std::abs(v.y) <= OnlinePayload::MAX_COORD;
}

// Whether an event the host relayed is one the mirror can hold safely.
bool plausible(const SimEvent& e) {
  // The three points are checked whatever the kind, so a wild coordinate drops an event even where
  // its kind has no use for that point.
  if (!near(e.pos) || !near(e.from) || !near(e.to)) return false;
  switch (e.k) {
    case EventKind::Throw:
    case EventKind::Ball:
      // Written as two comparisons that must hold, so a NaN time is refused along with negative
      // ones and those over five seconds.
      return e.T >= 0.0 && e.T <= OnlinePayload::MAX_FLIGHT_T;
    default:
      return true;
  }
}

// Both ends are inclusive. With hi below lo nothing fits, which is how an empty list of houses or
// goblins refuses every index.
bool in(int v, int lo, int hi) {
  return v >= lo && v <= hi;
}

// The snapshot's numbers as a race can have them.
bool plausible(const SimSnapshot& s) {
  constexpr double C = OnlinePayload::MAX_COORD;
  auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  return within(s.t, -1.0, OnlinePayload::MAX_CLOCK) && within(s.x, -C, C) && within(s.y, -C, C) &&
         within(s.vx, -C, C) && within(s.vy, -C, C) && within(s.r, -C, C) && within(s.a, -C, C) &&
         within(s.st, -C, C) && within(s.sp, -C, C) && in(s.g, 0, RaceSim::MAX_GIFTS) &&
         in(s.s, 0, protocol::SCORE_MAX) && in(s.c, 0, 100000);
}

constexpr double STEPS_PER_S = 60.0;
// No sled moves faster than this; a larger move between two snapshots is a respawn's jump.
constexpr double MAX_SPEED = 1200.0;

// The snapshot list's fields, each with its scale, in wire order; the first four always go.
struct WireField {
  // Exactly one of the two member pointers is set in each row: `num` for a double that is scaled,
  // `whole` for an int that goes as it is.
  double SimSnapshot::*num;
  int SimSnapshot::*whole;
  double scale;
};
constexpr WireField WIRE[] = {
    {&SimSnapshot::t, nullptr, STEPS_PER_S}, {&SimSnapshot::x, nullptr, 1.0},
    {&SimSnapshot::y, nullptr, 1.0},         {&SimSnapshot::r, nullptr, 100.0},
    {&SimSnapshot::a, nullptr, 100.0},       {&SimSnapshot::st, nullptr, 100.0},
    {&SimSnapshot::sp, nullptr, 100.0},      {nullptr, &SimSnapshot::g, 1.0},
    {nullptr, &SimSnapshot::s, 1.0},         {nullptr, &SimSnapshot::c, 1.0},
    {&SimSnapshot::vx, nullptr, 1.0},        {&SimSnapshot::vy, nullptr, 1.0},
};
constexpr std::size_t ALWAYS = 4;
// Index just past the combo. The two velocity rows must stay last, since a shortened list never
// reaches them and its reader works them out instead.
constexpr std::size_t BEFORE_VEL = 10;
constexpr std::size_t FULL = std::size(WIRE);

// Rounds to the nearest whole number after scaling: a time of 1.5 s becomes 90 steps, a heading of
// 1.234 becomes 123.
long long wire_value(const SimSnapshot& s, const WireField& f) {
  return f.num ? std::llround(s.*f.num * f.scale) : static_cast<long long>(s.*f.whole);
}

// A wire number back into the snapshot; false when it is not a sane whole number.
bool set_wire(SimSnapshot& s, const WireField& f, const json& v) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  // The size is bounded before anything is stored, and the whole-number branch tests the int range
  // before its cast, because converting a double that does not fit an int is undefined.
  if (!std::isfinite(d) || std::abs(d) > 1e12) return false;
  if (f.num) {
    s.*f.num = d / f.scale;
  } else {
    // A count or a step is whole: a fraction is refused, not cut.
    if (std::abs(d) > std::numeric_limits<int>::max() || std::trunc(d) != d) return false;
    s.*f.whole = static_cast<int>(d);
  }
  return true;
}

// Reads a list of 4 to 12 numbers. A list shorter than 12 needs a base, and one bad number refuses
// the whole list.
std::optional<SimSnapshot> decode_wire(const json& list, const SimSnapshot* base) {
  if (list.size() < ALWAYS || list.size() > FULL) return std::nullopt;
  if (list.size() < FULL && !base) return std::nullopt;
  // Starting from the base fills in what a short list leaves out: a list of 4 replaces time,
  // position and heading and keeps the base's air, stun, splash, gifts, score and combo.
  SimSnapshot s = base ? *base : SimSnapshot{};
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!set_wire(s, WIRE[i], list[i])) return std::nullopt;
  if (list.size() < FULL) {
    // The velocity from the move since the base, unless the base is no older (or it jumped).
    const double dt = s.t - base->t;
    // Moving from x 100 to x 120 in 0.05 s gives 400 units a second. With dt at zero the quotients
    // are infinite or NaN, but they are used only after dt has passed the test below.
    const double vx = (s.x - base->x) / dt, vy = (s.y - base->y) / dt;
    if (dt > 1e-6 && std::hypot(vx, vy) <= MAX_SPEED) {
      // Rounded to whole units, the precision a full list gives the velocity with its scale of 1.
      s.vx = std::round(vx);
      s.vy = std::round(vy);
    } else {
      s.vx = base->vx;
      s.vy = base->vy;
    }
  }
  return s;
}

}  // namespace

// Sends each field through the same scaling and back as the wire does, so a time of 0.51 s comes
// out as 31 steps, about 0.5167 s.
SimSnapshot OnlinePayload::quantised(const SimSnapshot& s) {
  SimSnapshot q;
  for (const WireField& f : WIRE) set_wire(q, f, json(wire_value(s, f)));
  return q;
}

namespace {

// Each kind's spelling on the wire, in the order of `Payload`'s alternatives.
constexpr std::array<std::pair<PayloadKind, std::string_view>, 3> KINDS{{
    {PayloadKind::Snap, "s"},
    {PayloadKind::Throw, "th"},
    {PayloadKind::Ack, "ack"},
}};
// Checks only the count. Adding a payload type without a spelling stops the build, but a wrong
// order or a repeated kind would not.
static_assert(KINDS.size() == std::variant_size_v<Payload>, "a spelling for every payload");

std::string_view spelling(PayloadKind k) {
  for (const auto& [kind, text] : KINDS)
    if (kind == k) return text;
  return {};
}

// An empty optional never equals a kind, so a payload without a readable "k" is simply not of this
// kind.
bool is_kind(const json& d, PayloadKind k) {
  return OnlinePayload::kind(d) == k;
}

// The ack's numbers: a race time in steps no race reaches, a frame far longer than any.
constexpr long long ACK_T_MAX = static_cast<long long>(OnlinePayload::MAX_CLOCK) * 60;
constexpr long long ACK_HELD_MAX = 60'000;

}  // namespace

std::optional<PayloadKind> OnlinePayload::kind(const json& d) {
  const json* k = protocol::fields::any(d, "k");
  if (!k || !k->is_string()) return std::nullopt;
  for (const auto& [kind, text] : KINDS)
    if (k->get_ref<const std::string&>() == text) return kind;
  return std::nullopt;
}

std::optional<Payload> OnlinePayload::decode(const json& d, const SimSnapshot* base) {
  const auto k = kind(d);
  if (!k) return std::nullopt;
  // Lifts a decoder's own optional into one of the variant, keeping empty as empty.
  auto as_payload = [](auto p) { return p ? std::optional<Payload>(std::move(*p)) : std::nullopt; };
  switch (*k) {
    case PayloadKind::Snap:
      return as_payload(decode_snap(d, base));
    case PayloadKind::Throw:
      return as_payload(decode_throw(d));
    case PayloadKind::Ack:
      return as_payload(decode_ack(d));
  }
  return std::nullopt;
}

json OnlinePayload::encode_ack(const AckPayload& a) {
  json d = {{"k", spelling(PayloadKind::Ack)}, {"t", a.t}, {"w", a.held_ms}};
  if (a.end) d["end"] = 1;
  return d;
}

std::optional<AckPayload> OnlinePayload::decode_ack(const json& d) {
  if (!is_kind(d, PayloadKind::Ack)) return std::nullopt;
  auto t = protocol::fields::integer(d, "t", 0, ACK_T_MAX);
  if (!t) return std::nullopt;
  AckPayload a;
  a.t = *t;
  // A missing "w" leaves the held time at 0, but one that is present and out of range refuses the
  // whole ack.
  if (protocol::fields::any(d, "w")) {
    auto w = protocol::fields::integer(d, "w", 0, ACK_HELD_MAX);
    if (!w) return std::nullopt;
    a.held_ms = *w;
  }
  // Only the presence of "end" is read, not its value.
  a.end = protocol::fields::any(d, "end") != nullptr;
  return a;
}

// The host re-encodes each decoded throw and compares the text with the one it stored under that
// id to spot a repeat, so equal throws must always give equal text. The landing time is rounded to
// milliseconds, and a negative one is left out.
json OnlinePayload::encode_throw(const ThrowPayload& p) {
  json d = {
      {"k", spelling(PayloadKind::Throw)}, {"id", p.id}, {"from", vec(p.from)}, {"to", vec(p.to)}};
  if (p.tl >= 0.0) d["tl"] = std::round(p.tl * 1000.0) / 1000.0;
  return d;
}

std::optional<ThrowPayload> OnlinePayload::decode_throw(const json& d) {
  try {
    if (!is_kind(d, PayloadKind::Throw)) return std::nullopt;
    ThrowPayload p;
    // The base itself is refused: the first id a guest can use is 100001.
    if (!read_id(d, "id", p.id) || p.id <= GUEST_ID_BASE) return std::nullopt;
    if (!read_vec(d, "from", p.from) || !read_vec(d, "to", p.to)) return std::nullopt;
    if (protocol::fields::any(d, "tl")) {
      auto tl = protocol::fields::number(d, "tl");
      if (!tl) return std::nullopt;
      p.tl = *tl;
    }
    return p;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json OnlinePayload::encode_snap(const SimSnapshot& s, const json& events, const SimSnapshot* base,
                                bool slow) {
  std::size_t n = FULL;
  if (base) {
    n = ALWAYS;
    // Fields are known by position, so the list runs up to the last one that changed, unchanged
    // ones before it included. If only the score (index 8) differs, nine numbers go. Wire values
    // are compared, so a change too small to survive rounding sends nothing, and a change of
    // velocity alone does not lengthen the list.
    for (std::size_t i = ALWAYS; i < BEFORE_VEL; ++i)
      if (wire_value(s, WIRE[i]) != wire_value(*base, WIRE[i])) n = i + 1;
  }
  json list = json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back(wire_value(s, WIRE[i]));
  json d = {{"k", spelling(PayloadKind::Snap)}, {"s", std::move(list)}};
  if (events.is_array() && !events.empty()) d["e"] = events;
  if (slow) d["sl"] = 1;
  return d;
}

std::optional<SnapPayload> OnlinePayload::decode_snap(const json& d, const SimSnapshot* base) {
  try {
    if (!is_kind(d, PayloadKind::Snap)) return std::nullopt;
    auto s = d.find("s");
    if (s == d.end()) return std::nullopt;
    // A list is read against the base; anything else is tried as a snapshot record, for which the
    // base plays no part.
    auto snap = s->is_array() ? decode_wire(*s, base) : decode_snapshot(*s);
    if (!snap || !plausible(*snap)) return std::nullopt;
    SnapPayload p;
    p.s = *snap;
    p.slow = protocol::fields::any(d, "sl") != nullptr;
    auto e = d.find("e");
    if (e == d.end() || e->is_null()) return p;
    if (!e->is_array()) return std::nullopt;
    for (const json& rec : *e) {
      // Past the cap, records are counted as dropped without being decoded, so a huge list costs
      // little.
      if (p.e.size() >= MAX_EVENTS) {
        p.dropped += 1;
        continue;
      }
      auto ev = decode_event(rec);
      if (ev && plausible(*ev)) {
        p.e.push_back(*ev);
      } else {
        p.dropped += 1;
      }
    }
    return p;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool OnlinePayload::fits_route(const SimEvent& e, const Route& route) {
  // Host flights count up from 1, the guest's from just above GUEST_ID_BASE.
  constexpr int FLIGHT_IDS = 2 * GUEST_ID_BASE;
  constexpr int OBJECT_IDS = 999;  // obstacles, snowmen and depots number below the goblins
  const int houses = static_cast<int>(route.houses.size());
  const int goblins = static_cast<int>(route.goblins.size());
  const int lost_max = RaceSim::MAX_GIFTS;
  auto depot = [&route](int id) {
    for (const Depot& d : route.depots)
      if (d.id == id) return true;
    return false;
  };
  switch (e.k) {
    case EventKind::Throw:
    case EventKind::Miss:
    case EventKind::NoGift:
      return in(e.id, 1, FLIGHT_IDS);
    case EventKind::Deliver:
      return in(e.id, 1, FLIGHT_IDS) && in(e.h, 0, houses - 1) && in(e.pts, 0, 1000) &&
             in(e.combo, 0, houses);
    case EventKind::Burn:
      return in(e.id, 1, FLIGHT_IDS) && in(e.h, 0, houses - 1);
    case EventKind::GoblinKo:
      // Goblin ids start at 1000, just above OBJECT_IDS: a route with three goblins accepts 1000
      // to 1002.
      return in(e.id, 1, FLIGHT_IDS) && in(e.g, 1000, 1000 + goblins - 1);
    case EventKind::Hat:
      return in(e.id, 1, FLIGHT_IDS) && in(e.o, 0, OBJECT_IDS);
    case EventKind::Ball:
    case EventKind::BallMiss:
      // Unlike a throw's, a snowball's id may be 0.
      return in(e.id, 0, FLIGHT_IDS);
    case EventKind::BallHit:
      return in(e.id, 0, FLIGHT_IDS) && in(e.lost, 0, lost_max);
    case EventKind::Crash:
      return in(e.id, 0, OBJECT_IDS) && in(e.lost, 0, lost_max);
    case EventKind::Splash:
      return in(e.lost, 0, lost_max);
    case EventKind::Depot:
      return depot(e.id) && in(e.add, 0, lost_max);
    case EventKind::Finish:
      return in(e.bonus, 0, RaceSim::max_bonus());
    case EventKind::End:
      return RaceSim::possible(e.result, route);
    // Kinds without a case above pass with no check, so a new kind that carries ids or counts
    // needs its own case.
    default:
      return true;
  }
}

bool OnlinePayload::partner_online(const protocol::RoomPlayer* partner) {
  return partner && partner->online;
}

std::string OnlinePayload::end_payload(const std::string& result) {
  // With exceptions turned off, text that is not JSON gives a discarded value instead of throwing.
  const auto res = decode_result(nlohmann::json::parse(result, nullptr, false));
  if (!res) return {};
  SimEvent end{EventKind::End};
  // No base is given, so the snapshot goes as a full list and the guest can read it whatever it
  // holds.
  end.result = *res;
  // Its snapshot is from before anything the guest holds: only the event counts.
  return encode_snap(SimSnapshot{}, nlohmann::json::array({encode_event(end)})).dump();
}

}  // namespace tavro
