#include "protocol/codec.h"

#include <cmath>
#include <exception>
#include <type_traits>

#include "protocol/fields.h"
#include "protocol/names.h"

namespace tavro::protocol {

using nlohmann::json;

namespace {

// The frame's document, built in one pass by the library's own builder behind a count of the
// nesting and of the values, which stops the parse at the first one past the limits. (The
// library's filtering parser, the obvious way to cap the depth, looks through the whole
// enclosing list each time an object in it ends: a list of many `{}` cost the square of its
// length.)
class FrameBuilder {
 public:
  explicit FrameBuilder(json& out) : _dom(out, false) {}

  bool null() { return _value() && _dom.null(); }
  bool boolean(bool v) { return _value() && _dom.boolean(v); }
  bool number_integer(json::number_integer_t v) { return _value() && _dom.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return _value() && _dom.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return _value() && _dom.number_float(v, s);
  }
  bool string(json::string_t& v) { return _value() && _dom.string(v); }
  bool binary(json::binary_t& v) { return _value() && _dom.binary(v); }
  bool key(json::string_t& k) { return _value() && _dom.key(k); }
  bool start_object(std::size_t n) { return _open() && _dom.start_object(n); }
  bool end_object() { return --_depth, _dom.end_object(); }
  bool start_array(std::size_t n) { return _open() && _dom.start_array(n); }
  bool end_array() { return --_depth, _dom.end_array(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  bool _value() { return ++_values <= FRAME_VALUES; }
  bool _open() { return _value() && ++_depth <= MAX_DEPTH; }

  nlohmann::detail::json_sax_dom_parser<json> _dom;
  std::size_t _values = 0;
  int _depth = 0;
};

// The frame as a document, or a discarded value when it is no JSON text within the limits.
json parse_frame(std::string_view frame) {
  json m;
  if (frame.size() > FRAME_BYTES) return json(json::value_t::discarded);
  FrameBuilder builder(m);
  if (!json::sax_parse(frame, &builder)) return json(json::value_t::discarded);
  return m;
}

// ---- fields shared by several records ----

// A whole number in [lo, hi]. Ids, routes, seeds, scores and waits are whole: a fraction is
// refused rather than cut (`fields::value_integer`).
std::optional<int> whole(const json& m, std::string_view key, int lo, int hi) {
  return fields::small_int(m, key, lo, hi);
}

// A clock echoed as it came: whole numbers stay integers on the wire.
json clock_value(double c) {
  if (std::trunc(c) == c && std::fabs(c) < 9e15) return static_cast<std::int64_t>(c);
  return c;
}

bool read_route(const json& m, int& out) {
  auto v = whole(m, "route", 0, ROUTES - 1);
  if (v) out = *v;
  return v.has_value();
}

bool read_result(const json& m, int& score, int& stars) {
  auto s = whole(m, "score", 0, SCORE_MAX);
  auto st = whole(m, "stars", 0, STARS_MAX);
  if (!s || !st) return false;
  score = *s;
  stars = *st;
  return true;
}

json write_room(const RoomState& r) {
  json players = json::array();
  for (const RoomPlayer& p : r.players)
    players.push_back(
        {{"id", p.id}, {"name", p.name}, {"role", role_name(p.role)}, {"online", p.online}});
  return {{"code", r.code}, {"owner", r.owner}, {"route", r.route}, {"players", players}};
}

bool read_player(const json& p, RoomPlayer& out) {
  auto id = fields::integer(p, "id", 1, PLAYER_ID_MAX);
  auto name = fields::name(p, "name", NAME_LEN);
  auto role = fields::text(p, "role", 16);
  auto online = fields::boolean(p, "online");
  if (!id || !name || !role || !online) return false;
  const auto r = role_from(*role);
  out = {*id, *name, r.value_or(Role::Pilot), *online};
  return r.has_value();
}

bool read_room(const json& m, RoomState& out) {
  auto code = fields::text(m, "code", CODE_LEN);
  auto owner = fields::integer(m, "owner", 1, PLAYER_ID_MAX);
  const json* players = fields::list(m, "players");
  if (!code || room_code(*code) != *code || !owner || !read_route(m, out.route) || !players ||
      players->size() > static_cast<std::size_t>(ROOM_SIZE))
    return false;
  out.code = *code;
  out.owner = *owner;
  for (const json& p : *players)
    if (!read_player(p, out.players.emplace_back())) return false;
  return true;
}

json write_row(const RankRow& row) {
  json o = {{"team", row.team}, {"stars", row.stars}, {"score", row.score}};
  if (row.id > 0) o["id"] = row.id;
  return o;
}

// A row's id is optional: absent, the row cannot be watched.
bool read_row(const json& row, RankRow& o) {
  auto team = fields::name(row, "team", TEAM_LEN);
  if (!team || !read_result(row, o.score, o.stars)) return false;
  o.team = *team;
  if (!fields::any(row, "id")) return true;
  auto id = whole(row, "id", 1, ID_MAX);
  if (id) o.id = *id;
  return id.has_value();
}

json write_table(const RankTable& t) {
  json data = json::object();
  for (int r = 0; r < ROUTES; ++r) {
    json rows = json::array();
    for (const RankRow& row : t.routes[static_cast<std::size_t>(r)]) rows.push_back(write_row(row));
    data[std::to_string(r)] = rows;
  }
  return data;
}

bool read_table(const json& data, RankTable& out) {
  for (int r = 0; r < ROUTES; ++r) {
    const json* rows = fields::any(data, std::to_string(r));
    if (!rows) continue;  // a route nobody raced yet
    if (!rows->is_array() || rows->size() > RANK_ROWS) return false;
    for (const json& row : *rows)
      if (!read_row(row, out.routes[static_cast<std::size_t>(r)].emplace_back())) return false;
  }
  return true;
}

// ---- one writer and one reader per record ----

// The records that carry nothing but their kind.
template <class R>
requires std::is_empty_v<R>
void write(json&, const R&) {}
template <class R>
requires std::is_empty_v<R>
bool read(const json&, R&) {
  return true;
}

void write(json& m, const Relay& r) {
  json d = parse_frame(r.d);
  m["d"] = d.is_discarded() ? json() : std::move(d);
}
bool read(const json& m, Relay& out) {
  const json* d = fields::any(m, "d");
  if (d) out.d = d->dump(-1, ' ', false, json::error_handler_t::replace);
  return d != nullptr;
}

void write(json& m, const Hello& r) {
  m["name"] = r.name;
  m["token"] = r.token;
}
// A hello is never refused for its name (the player would be left without an identity): a name
// that is not a string reads as none, and the relay makes the best of the rest.
bool read(const json& m, Hello& out) {
  const json* name = fields::any(m, "name");
  if (name && name->is_string()) out.name = name->get<std::string>();
  const json* token = fields::any(m, "token");
  if (!token || !token->is_string()) return true;
  auto t = fields::text(m, "token", TOKEN_LEN);
  if (t) out.token = *t;
  return t.has_value();
}

// A ping and its pong carry the same clock.
template <class R>
requires std::is_same_v<R, Ping> || std::is_same_v<R, Pong>
void write(json& m, const R& r) {
  m["c"] = clock_value(r.c);
}
template <class R>
requires std::is_same_v<R, Ping> || std::is_same_v<R, Pong>
bool read(const json& m, R& out) {
  auto c = fields::number(m, "c");
  if (c) out.c = *c;
  return c.has_value();
}

void write(json& m, const JoinRoom& r) {
  m["code"] = r.code;
}
bool read(const json& m, JoinRoom& out) {
  const json* code = fields::any(m, "code");
  auto c =
      code && code->is_string() ? room_code(code->get_ref<const std::string&>()) : std::nullopt;
  if (c) out.code = *c;
  return c.has_value();
}

void write(json& m, const Rename& r) {
  m["name"] = r.name;
}
bool read(const json& m, Rename& out) {
  auto n = fields::name(m, "name", NAME_LEN);
  if (n) out.name = *n;
  return n.has_value();
}

void write(json& m, const ChooseRoute& r) {
  m["route"] = r.route;
}
bool read(const json& m, ChooseRoute& out) {
  return read_route(m, out.route);
}

// The seed and record of a reported race.
void write_race(json& m, Seed seed, const std::string& record) {
  m["seed"] = seed;
  m["record"] = record;
}
bool read_race(const json& m, Seed& seed, std::string& record) {
  auto s = fields::integer(m, "seed", 1, SEED_MAX);
  auto r = fields::text(m, "record", RECORD_TEXT);
  if (!s || !r || r->empty()) return false;
  seed = *s;
  record = std::move(*r);
  return true;
}

// A report's id: absent is none; present, it must be a short text.
void write_report_id(json& m, const std::string& id) {
  if (!id.empty()) m["id"] = id;
}
bool read_report_id(const json& m, std::string& out) {
  if (!fields::any(m, "id")) return true;
  auto id = fields::text(m, "id", REPORT_ID_LEN);
  if (!id || id->empty()) return false;
  out = *id;
  return true;
}

void write(json& m, const ReportEnd& r) {
  write_report_id(m, r.id);
  json result = parse_frame(r.result);
  if (!result.is_object()) result = json::object();
  result["score"] = r.score;
  result["stars"] = r.stars;
  m["result"] = std::move(result);
  write_race(m, r.seed, r.record);
}
bool read(const json& m, ReportEnd& out) {
  if (!read_report_id(m, out.id)) return false;
  const json* res = fields::object(m, "result");
  if (!res || !read_result(*res, out.score, out.stars)) return false;
  out.result = res->dump(-1, ' ', false, json::error_handler_t::replace);
  return read_race(m, out.seed, out.record);
}

void write(json& m, const ReportScore& r) {
  write_report_id(m, r.id);
  m["route"] = r.route;
  m["score"] = r.score;
  m["stars"] = r.stars;
  m["team"] = r.team;
  m["mode"] = report_mode_name(r.mode);
  write_race(m, r.seed, r.record);
}
bool read(const json& m, ReportScore& out) {
  auto team = fields::name(m, "team", TEAM_LEN);
  auto mode_text = fields::text(m, "mode", 16);
  if (!read_report_id(m, out.id) || !read_route(m, out.route) ||
      !read_result(m, out.score, out.stars) || !team || !mode_text)
    return false;
  out.team = *team;
  const auto mode = report_mode_from(*mode_text);
  // "online" races are reported with "end", by the relay's own account of who raced.
  out.mode = mode.value_or(ReportMode::Online);
  return out.mode != ReportMode::Online && read_race(m, out.seed, out.record);
}

void write(json& m, const AskRun& r) {
  m["id"] = r.id;
}
bool read(const json& m, AskRun& out) {
  auto id = whole(m, "id", 1, ID_MAX);
  if (id) out.id = *id;
  return id.has_value();
}

void write(json& m, const RunRecord& r) {
  m["row"] = write_row(r.row);
  m["record"] = r.record;
}
bool read(const json& m, RunRecord& out) {
  const json* row = fields::object(m, "row");
  auto record = fields::text(m, "record", RECORD_TEXT);
  if (!row || !read_row(*row, out.row) || out.row.id == 0 || !record || record->empty())
    return false;
  out.record = std::move(*record);
  return true;
}

void write(json& m, const Joined& r) {
  m["id"] = r.id;
  m["token"] = r.token;
  if (r.by_room) m["by_room"] = true;
}
bool read(const json& m, Joined& out) {
  auto id = fields::integer(m, "id", 1, PLAYER_ID_MAX);
  auto token = fields::text(m, "token", TOKEN_LEN);
  if (!id || !token) return false;
  out = {*id, *token, fields::boolean(m, "by_room").value_or(false)};
  return true;
}

void write(json& m, const RoomUpdate& r) {
  m["room"] = write_room(r.room);
}
bool read(const json& m, RoomUpdate& out) {
  const json* room = fields::object(m, "room");
  return room && read_room(*room, out.room);
}

void write(json& m, const RaceStart& r) {
  m["route"] = r.route;
  m["seed"] = r.seed;
}
bool read(const json& m, RaceStart& out) {
  auto seed = fields::integer(m, "seed", 1, SEED_MAX);
  if (!read_route(m, out.route) || !seed) return false;
  out.seed = *seed;
  return true;
}

void write(json& m, const SeedGiven& r) {
  m["seed"] = r.seed;
}
bool read(const json& m, SeedGiven& out) {
  auto seed = fields::integer(m, "seed", 1, SEED_MAX);
  if (seed) out.seed = *seed;
  return seed.has_value();
}

void write(json& m, const Refusal& r) {
  m["code"] = refusal_code_name(r.code);
  write_report_id(m, r.id);
  if (r.retry_s > 0) m["retry"] = r.retry_s;
}
// A code of a newer relay reads as `Unknown`: the refusal still counts, and the player is told
// something. A wait is that of a named report, or of a request that passes (seeds).
bool read(const json& m, Refusal& out) {
  auto code = fields::text(m, "code", REFUSAL_CODE_LEN);
  if (!code || !read_report_id(m, out.id)) return false;
  out.code = refusal_code_from(*code);
  if (!fields::any(m, "retry")) return true;
  auto retry = whole(m, "retry", 1, RETRY_MAX_S);
  if (retry) out.retry_s = *retry;
  return retry.has_value();
}

void write(json& m, const Ranking& r) {
  m["data"] = write_table(r.data);
}
bool read(const json& m, Ranking& out) {
  const json* data = fields::object(m, "data");
  return data && read_table(*data, out.data);
}

void write(json& m, const ReportAck& r) {
  m["id"] = r.id;
  if (r.run > 0) m["run"] = r.run;
}
bool read(const json& m, ReportAck& out) {
  auto id = fields::text(m, "id", REPORT_ID_LEN);
  if (!id || id->empty()) return false;
  out.id = *id;
  // Optional, and only a hint: an ack whose run is left out or is no row's id still acknowledges
  // its report (else the report would be sent again and again).
  if (m.contains("run")) out.run = fields::small_int(m, "run", 1, ID_MAX).value_or(0);
  return true;
}

// ---- frames ----

template <class Message>
std::string encode_any(const Message& msg) {
  json m = json::object();
  std::visit(
      [&m](const auto& r) {
        m["t"] = r.kind;
        write(m, r);
      },
      msg);
  return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Tries each alternative of the variant in turn for the kind `t`.
template <class Message, std::size_t I = 0>
bool decode_kind(std::string_view t, const json& m, Decoded<Message>& out) {
  if constexpr (I == std::variant_size_v<Message>) {
    return false;
  } else {
    using Record = std::variant_alternative_t<I, Message>;
    if (t != Record::kind) return decode_kind<Message, I + 1>(t, m, out);
    Record r;
    const bool ok = read(m, r);
    out.message = ok ? std::move(r) : Record{};
    out.fault = ok ? Fault::None : Fault::BadFields;
    return true;
  }
}

template <class Message>
Decoded<Message> decode_any(std::string_view frame) {
  Decoded<Message> out;
  try {
    const json m = parse_frame(frame);
    if (m.is_discarded() || !m.is_object()) return out;
    std::string_view t;
    if (const json* tv = fields::any(m, "t")) {
      if (!tv->is_string()) return out;
      t = tv->get_ref<const std::string&>();
    }
    if (!decode_kind(t, m, out)) out.fault = Fault::UnknownKind;
  } catch (const std::exception&) {
    out = {};
  }
  return out;
}

}  // namespace

std::string_view fault_name(Fault f) {
  switch (f) {
    case Fault::None:
      return "none";
    case Fault::Malformed:
      return "malformed";
    case Fault::UnknownKind:
      return "unknown kind";
    case Fault::BadFields:
      return "bad fields";
  }
  return "";
}

std::string encode(const ClientMessage& m) {
  return encode_any(m);
}
std::string encode(const ServerMessage& m) {
  return encode_any(m);
}

ClientFrame decode_client(std::string_view frame) {
  return decode_any<ClientMessage>(frame);
}
ServerFrame decode_server(std::string_view frame) {
  return decode_any<ServerMessage>(frame);
}

bool is_race_payload(std::string_view d) {
  try {
    const json p = parse_frame(d);
    const json* k = p.is_object() ? fields::any(p, "k") : nullptr;
    return k && k->is_string();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tavro::protocol
