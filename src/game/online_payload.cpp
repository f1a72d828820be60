#include "game/online_payload.h"

#include <cmath>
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

}  // namespace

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

json OnlinePayload::encode_snap(const SimSnapshot& s, const json& events) {
  return {{"k", "s"}, {"s", encode_snapshot(s)}, {"e", events.is_array() ? events : json::array()}};
}

std::optional<SnapPayload> OnlinePayload::decode_snap(const json& d) {
  try {
    if (kind(d) != "s") return std::nullopt;
    auto s = d.find("s");
    if (s == d.end()) return std::nullopt;
    auto snap = decode_snapshot(*s);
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
