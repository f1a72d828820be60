#include "rules/json/sim_event_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "rules/route.h"

namespace tavro {

using nlohmann::json;

namespace {

// A float written with the fewest digits that read back to the same float, so 1234.56f travels as
// 1234.56 and not as the long decimal of its double widening.
double wire(float f) {
  char buf[32];
#if defined(__cpp_lib_to_chars)
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  std::from_chars(buf, res.ptr, d);
  return d;
#else
  // Standard libraries without floating-point to_chars (the browser's): the fewest significant
  // digits that read back to `f`, correctly rounded, are the same digits to_chars picks.
  if (!std::isfinite(f)) return f;
  for (int digits = 1; digits < 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(f));
    if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
  }
  std::snprintf(buf, sizeof buf, "%.9g", double(f));
  return std::strtod(buf, nullptr);
#endif
}

json vec(Vec2 v) {
  return json::array({wire(v.x), wire(v.y)});
}

// Readers for one field of an object: false when it is missing or of the wrong type.
class Reader {
 public:
  explicit Reader(const json& j) : _j(j) {}

  bool num(const char* key, double& out) const {
    auto it = _j.find(key);
    if (it == _j.end() || !it->is_number()) return false;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
  }
  bool integer(const char* key, int& out) const {
    auto it = _j.find(key);
    if (it == _j.end() || !it->is_number()) return false;
    if (it->is_number_integer()) {
      // Read as the widest integer so that huge values are refused, not wrapped.
      const auto v = it->is_number_unsigned() ? static_cast<long double>(it->get<uint64_t>())
                                              : static_cast<long double>(it->get<int64_t>());
      return fits(v, out);
    }
    const double v = it->get<double>();
    return std::isfinite(v) && fits(std::trunc(v), out);
  }
  bool boolean(const char* key, bool& out) const {
    auto it = _j.find(key);
    if (it == _j.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  }
  bool vector(const char* key, Vec2& out) const {
    auto it = _j.find(key);
    if (it == _j.end() || !it->is_array() || it->size() != 2) return false;
    const json& a = *it;
    if (!a[0].is_number() || !a[1].is_number()) return false;
    const Vec2 v{a[0].get<double>(), a[1].get<double>()};
    if (!v.is_finite()) return false;
    out = v;
    return true;
  }
  const json* object(const char* key) const {
    auto it = _j.find(key);
    return it != _j.end() && it->is_object() ? &*it : nullptr;
  }
  bool string(const char* key, std::string& out) const {
    auto it = _j.find(key);
    if (it == _j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  }

 private:
  static bool fits(long double v, int& out) {
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  }
  const json& _j;
};

std::optional<SimEvent> decode_fields(const json& j) {
  const Reader r(j);
  std::string k;
  if (!r.string("k", k)) return std::nullopt;
  const auto kind = parse_event_kind(k);
  if (!kind) return std::nullopt;
  SimEvent e{*kind};
  bool ok = true;
  switch (*kind) {
    case EventKind::Throw:
    case EventKind::Ball:
      ok = r.integer("id", e.id) && r.vector("from", e.from) && r.vector("to", e.to) &&
           r.num("T", e.T);
      break;
    case EventKind::Deliver:
      ok = r.integer("id", e.id) && r.integer("h", e.h) && r.vector("pos", e.pos) &&
           r.integer("pts", e.pts) && r.integer("combo", e.combo) && r.boolean("air", e.air) &&
           r.boolean("star", e.star);
      break;
    case EventKind::Burn:
      ok = r.integer("id", e.id) && r.integer("h", e.h) && r.vector("pos", e.pos);
      break;
    case EventKind::GoblinKo:
      ok = r.integer("id", e.id) && r.integer("g", e.g) && r.vector("pos", e.pos);
      break;
    case EventKind::Hat:
      ok = r.integer("id", e.id) && r.integer("o", e.o) && r.vector("pos", e.pos);
      break;
    case EventKind::Miss:
    case EventKind::BallMiss:
      ok = r.integer("id", e.id) && r.vector("pos", e.pos);
      break;
    case EventKind::BallHit:
      ok = r.integer("id", e.id) && r.vector("pos", e.pos) && r.integer("lost", e.lost);
      break;
    case EventKind::Crash: {
      std::string name;
      ok = r.string("kind", name) && r.integer("id", e.id) && r.vector("pos", e.pos) &&
           r.integer("lost", e.lost);
      const auto ok_kind = parse_obstacle_kind(name);
      ok = ok && ok_kind.has_value();
      if (ok) e.kind = *ok_kind;
      break;
    }
    case EventKind::Splash:
      ok = r.vector("pos", e.pos) && r.integer("lost", e.lost);
      break;
    case EventKind::Depot:
      ok = r.integer("id", e.id) && r.integer("add", e.add);
      break;
    case EventKind::Bank:
      ok = r.vector("pos", e.pos);
      break;
    case EventKind::Finish:
      ok = r.integer("bonus", e.bonus);
      break;
    case EventKind::End: {
      const json* res = r.object("result");
      auto decoded = res ? decode_result(*res) : std::nullopt;
      ok = decoded.has_value();
      if (ok) e.result = *decoded;
      break;
    }
    case EventKind::NoGift:
      ok = r.integer("id", e.id);
      break;
    case EventKind::Respawn:
    case EventKind::Jump:
    case EventKind::Land:
    case EventKind::Turbo:
    case EventKind::Timeup:
      break;
  }
  if (!ok) return std::nullopt;
  return e;
}

}  // namespace

json encode_event(const SimEvent& e) {
  json j = {{"k", event_kind_name(e.k)}};
  switch (e.k) {
    case EventKind::Throw:
    case EventKind::Ball:
      j["id"] = e.id;
      j["from"] = vec(e.from);
      j["to"] = vec(e.to);
      j["T"] = e.T;
      break;
    case EventKind::Deliver:
      j["id"] = e.id;
      j["h"] = e.h;
      j["pos"] = vec(e.pos);
      j["pts"] = e.pts;
      j["combo"] = e.combo;
      j["air"] = e.air;
      j["star"] = e.star;
      break;
    case EventKind::Burn:
      j["id"] = e.id;
      j["h"] = e.h;
      j["pos"] = vec(e.pos);
      break;
    case EventKind::GoblinKo:
      j["id"] = e.id;
      j["g"] = e.g;
      j["pos"] = vec(e.pos);
      break;
    case EventKind::Hat:
      j["id"] = e.id;
      j["o"] = e.o;
      j["pos"] = vec(e.pos);
      break;
    case EventKind::Miss:
    case EventKind::BallMiss:
      j["id"] = e.id;
      j["pos"] = vec(e.pos);
      break;
    case EventKind::BallHit:
      j["id"] = e.id;
      j["pos"] = vec(e.pos);
      j["lost"] = e.lost;
      break;
    case EventKind::Crash:
      j["kind"] = obstacle_kind_name(e.kind);
      j["id"] = e.id;
      j["pos"] = vec(e.pos);
      j["lost"] = e.lost;
      break;
    case EventKind::Splash:
      j["pos"] = vec(e.pos);
      j["lost"] = e.lost;
      break;
    case EventKind::Depot:
      j["id"] = e.id;
      j["add"] = e.add;
      break;
    case EventKind::Bank:
      j["pos"] = vec(e.pos);
      break;
    case EventKind::Finish:
      j["bonus"] = e.bonus;
      break;
    case EventKind::End:
      j["result"] = encode_result(e.result);
      break;
    case EventKind::NoGift:
      j["id"] = e.id;
      break;
    case EventKind::Respawn:
    case EventKind::Jump:
    case EventKind::Land:
    case EventKind::Turbo:
    case EventKind::Timeup:
      break;
  }
  return j;
}

std::optional<SimEvent> decode_event(const json& j) {
  // The readers check every type first; the catch is the boundary for anything the library might
  // still raise.
  try {
    if (!j.is_object()) return std::nullopt;
    return decode_fields(j);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<SimEvent> decode_event_text(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return decode_event(j);
}

json encode_result(const RaceResult& r) {
  json stats = json::object();
  for (size_t i = 0; i < SimStats::KEYS.size(); ++i) stats[SimStats::KEYS[i]] = r.stats.at(i);
  return {{"route", r.route}, {"score", r.score},   {"stars", r.stars}, {"finished", r.finished},
          {"bonus", r.bonus}, {"houses", r.houses}, {"time", r.time},   {"stats", stats}};
}

std::optional<RaceResult> decode_result(const json& j) {
  try {
    if (!j.is_object()) return std::nullopt;
    const Reader r(j);
    RaceResult out;
    if (!(r.integer("route", out.route) && r.integer("score", out.score) &&
          r.integer("stars", out.stars) && r.boolean("finished", out.finished) &&
          r.integer("bonus", out.bonus) && r.integer("houses", out.houses) &&
          r.num("time", out.time))) {
      return std::nullopt;
    }
    // The route number and the stars index tables wherever a result is shown or stored.
    if (out.route < 0 || out.route >= Route::route_count() || out.stars < 0 || out.stars > 3) {
      return std::nullopt;
    }
    const json* stats = r.object("stats");
    if (!stats) return std::nullopt;
    const Reader s(*stats);
    for (size_t i = 0; i < SimStats::KEYS.size(); ++i) {
      const std::string key(SimStats::KEYS[i]);
      if (!s.integer(key.c_str(), out.stats.at(i))) return std::nullopt;
    }
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json encode_snapshot(const SimSnapshot& s) {
  return {{"t", s.t}, {"x", s.x},   {"y", s.y},   {"vx", s.vx}, {"vy", s.vy}, {"r", s.r},
          {"a", s.a}, {"st", s.st}, {"sp", s.sp}, {"g", s.g},   {"s", s.s},   {"c", s.c}};
}

std::optional<SimSnapshot> decode_snapshot(const json& j) {
  try {
    if (!j.is_object()) return std::nullopt;
    const Reader r(j);
    SimSnapshot s;
    if (r.num("t", s.t) && r.num("x", s.x) && r.num("y", s.y) && r.num("vx", s.vx) &&
        r.num("vy", s.vy) && r.num("r", s.r) && r.num("a", s.a) && r.num("st", s.st) &&
        r.num("sp", s.sp) && r.integer("g", s.g) && r.integer("s", s.s) && r.integer("c", s.c)) {
      return s;
    }
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tavro
