#include "game/online_payload.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "protocol/fields.h"
#include "rules/json/sim_event_json.h"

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

// Whether an event the host relayed is one the mirror can hold safely.
bool plausible(const SimEvent& e) {
  switch (e.k) {
    case EventKind::Throw:
    case EventKind::Ball:
      return e.T >= 0.0 && e.T <= OnlinePayload::MAX_FLIGHT_T;
    default:
      return true;
  }
}

constexpr double STEPS_PER_S = 60.0;
// No sled moves faster than this; a larger move between two snapshots is a respawn's jump.
constexpr double MAX_SPEED = 1200.0;

// The snapshot list's fields, each with its scale, in wire order; the first four always go.
struct WireField {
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
constexpr std::size_t BEFORE_VEL = 10;
constexpr std::size_t FULL = std::size(WIRE);

long long wire_value(const SimSnapshot& s, const WireField& f) {
  return f.num ? std::llround(s.*f.num * f.scale) : static_cast<long long>(s.*f.whole);
}

// A wire number back into the snapshot; false when it is not a sane whole number.
bool set_wire(SimSnapshot& s, const WireField& f, const json& v) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::abs(d) > 1e12) return false;
  if (f.num) {
    s.*f.num = d / f.scale;
  } else {
    if (std::abs(d) > std::numeric_limits<int>::max()) return false;
    s.*f.whole = static_cast<int>(std::trunc(d));
  }
  return true;
}

std::optional<SimSnapshot> decode_wire(const json& list, const SimSnapshot* base) {
  if (list.size() < ALWAYS || list.size() > FULL) return std::nullopt;
  if (list.size() < FULL && !base) return std::nullopt;
  SimSnapshot s = base ? *base : SimSnapshot{};
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!set_wire(s, WIRE[i], list[i])) return std::nullopt;
  if (list.size() < FULL) {
    // The velocity from the move since the base, unless the base is no older (or it jumped).
    const double dt = s.t - base->t;
    const double vx = (s.x - base->x) / dt, vy = (s.y - base->y) / dt;
    if (dt > 1e-6 && std::hypot(vx, vy) <= MAX_SPEED) {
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

SimSnapshot OnlinePayload::quantised(const SimSnapshot& s) {
  SimSnapshot q;
  for (const WireField& f : WIRE) set_wire(q, f, json(wire_value(s, f)));
  return q;
}

std::string OnlinePayload::kind(const json& d) {
  const json* k = protocol::fields::any(d, "k");
  return k && k->is_string() ? k->get<std::string>() : "";
}

json OnlinePayload::encode_throw(const ThrowPayload& p) {
  json d = {{"k", "th"}, {"id", p.id}, {"from", vec(p.from)}, {"to", vec(p.to)}};
  if (p.tl >= 0.0) d["tl"] = std::round(p.tl * 1000.0) / 1000.0;
  return d;
}

std::optional<ThrowPayload> OnlinePayload::decode_throw(const json& d) {
  try {
    if (kind(d) != "th") return std::nullopt;
    ThrowPayload p;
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

json OnlinePayload::encode_snap(const SimSnapshot& s, const json& events, const SimSnapshot* base) {
  std::size_t n = FULL;
  if (base) {
    n = ALWAYS;
    for (std::size_t i = ALWAYS; i < BEFORE_VEL; ++i)
      if (wire_value(s, WIRE[i]) != wire_value(*base, WIRE[i])) n = i + 1;
  }
  json list = json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back(wire_value(s, WIRE[i]));
  json d = {{"k", "s"}, {"s", std::move(list)}};
  if (events.is_array() && !events.empty()) d["e"] = events;
  return d;
}

std::optional<SnapPayload> OnlinePayload::decode_snap(const json& d, const SimSnapshot* base) {
  try {
    if (kind(d) != "s") return std::nullopt;
    auto s = d.find("s");
    if (s == d.end()) return std::nullopt;
    auto snap = s->is_array() ? decode_wire(*s, base) : decode_snapshot(*s);
    if (!snap) return std::nullopt;
    SnapPayload p;
    p.s = *snap;
    auto e = d.find("e");
    if (e == d.end() || e->is_null()) return p;
    if (!e->is_array()) return std::nullopt;
    for (const json& rec : *e) {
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

bool OnlinePayload::partner_online(const protocol::RoomPlayer* partner) {
  return partner && partner->online;
}

}  // namespace tavro
