#include "rules/json/sim_event_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "rules/json/bounded_json.h"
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
    // A whole number written as a float (7.0) is that number; a fraction is refused, not cut.
    const double v = it->get<double>();
    return std::isfinite(v) && std::trunc(v) == v && fits(v, out);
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

// What each kind of event carries: its wire keys and the members they fill. Encoding and decoding
// both walk this table, so a field added here travels both ways.
using Member = std::variant<int SimEvent::*, double SimEvent::*, bool SimEvent::*, Vec2 SimEvent::*,
                            ObstacleKind SimEvent::*, RaceResult SimEvent::*>;
struct Field {
  const char* key;
  Member member;
};
using FieldTable = std::array<std::vector<Field>, EVENT_KIND_COUNT>;

const FieldTable& field_table() {
  static const FieldTable table = [] {
    FieldTable t;
    auto carry = [&t](std::initializer_list<EventKind> kinds, const std::vector<Field>& fields) {
      for (EventKind k : kinds) t[static_cast<size_t>(k)] = fields;
    };
    const Field id{"id", &SimEvent::id};
    const Field pos{"pos", &SimEvent::pos};
    const Field lost{"lost", &SimEvent::lost};
    using K = EventKind;
    carry({K::Throw, K::Ball},
          {id, {"from", &SimEvent::from}, {"to", &SimEvent::to}, {"T", &SimEvent::T}});
    carry({K::Deliver}, {id,
                         {"h", &SimEvent::h},
                         pos,
                         {"pts", &SimEvent::pts},
                         {"combo", &SimEvent::combo},
                         {"air", &SimEvent::air},
                         {"star", &SimEvent::star}});
    carry({K::Burn}, {id, {"h", &SimEvent::h}, pos});
    carry({K::GoblinKo}, {id, {"g", &SimEvent::g}, pos});
    carry({K::Hat}, {id, {"o", &SimEvent::o}, pos});
    carry({K::Miss, K::BallMiss}, {id, pos});
    carry({K::BallHit}, {id, pos, lost});
    carry({K::Crash}, {{"kind", &SimEvent::kind}, id, pos, lost});
    carry({K::Splash}, {pos, lost});
    carry({K::Depot}, {id, {"add", &SimEvent::add}});
    carry({K::Bank}, {pos});
    carry({K::Finish}, {{"bonus", &SimEvent::bonus}});
    carry({K::End}, {{"result", &SimEvent::result}});
    carry({K::NoGift}, {id});
    // respawn, jump, land, turbo and timeup carry nothing but their kind.
    return t;
  }();
  return table;
}

const std::vector<Field>& fields_of(EventKind k) {
  return field_table()[static_cast<size_t>(k)];
}

// Writes one field of `e` into `j`.
struct Encode {
  json& j;
  const SimEvent& e;
  const char* key;
  void operator()(int SimEvent::*m) const { j[key] = e.*m; }
  void operator()(double SimEvent::*m) const { j[key] = e.*m; }
  void operator()(bool SimEvent::*m) const { j[key] = e.*m; }
  void operator()(Vec2 SimEvent::*m) const { j[key] = vec(e.*m); }
  void operator()(ObstacleKind SimEvent::*m) const { j[key] = obstacle_kind_name(e.*m); }
  void operator()(RaceResult SimEvent::*m) const { j[key] = encode_result(e.*m); }
};

// Reads one field into `e`: false when it is missing or unfit.
struct Decode {
  const Reader& r;
  SimEvent& e;
  const char* key;
  bool operator()(int SimEvent::*m) const { return r.integer(key, e.*m); }
  bool operator()(double SimEvent::*m) const { return r.num(key, e.*m); }
  bool operator()(bool SimEvent::*m) const { return r.boolean(key, e.*m); }
  bool operator()(Vec2 SimEvent::*m) const { return r.vector(key, e.*m); }
  bool operator()(ObstacleKind SimEvent::*m) const {
    std::string name;
    if (!r.string(key, name)) return false;
    const auto kind = parse_obstacle_kind(name);
    if (kind) e.*m = *kind;
    return kind.has_value();
  }
  bool operator()(RaceResult SimEvent::*m) const {
    const json* obj = r.object(key);
    const auto decoded = obj ? decode_result(*obj) : std::nullopt;
    if (decoded) e.*m = *decoded;
    return decoded.has_value();
  }
};

std::optional<SimEvent> decode_fields(const json& j) {
  const Reader r(j);
  std::string k;
  if (!r.string("k", k)) return std::nullopt;
  const auto kind = parse_event_kind(k);
  if (!kind) return std::nullopt;
  SimEvent e{*kind};
  for (const Field& f : fields_of(*kind)) {
    if (!std::visit(Decode{r, e, f.key}, f.member)) return std::nullopt;
  }
  return e;
}

}  // namespace

json encode_event(const SimEvent& e) {
  json j = {{"k", event_kind_name(e.k)}};
  for (const Field& f : fields_of(e.k)) std::visit(Encode{j, e, f.key}, f.member);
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
  const json j = parse_json(text, {.max_depth = 8, .max_values = 1000});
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
