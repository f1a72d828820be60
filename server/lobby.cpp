#include "lobby.h"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "entropy.h"
#include "fields.h"
#include "relay_frame.h"

namespace relay {

using nlohmann::json;

namespace {

// Our messages nest a few levels at most. Deeper input is refused before it is built, since
// copying, printing and freeing a document all recurse, one stack frame per level: a 64 KiB frame
// of brackets would otherwise run the server out of stack.
constexpr int MAX_DEPTH = 64;

json parse_shallow(std::string_view frame) {
  bool too_deep = false;
  json m = json::parse(
      frame,
      [&too_deep](int depth, json::parse_event_t, json&) {
        if (depth > MAX_DEPTH) too_deep = true;
        return depth <= MAX_DEPTH;
      },
      false);
  return too_deep ? json(json::value_t::discarded) : m;
}

constexpr std::size_t NAME_MAX_CHARS = 14;
constexpr std::size_t TEAM_MAX_CHARS = 40;
constexpr std::int64_t SCORE_MAX = 10'000'000;
const char* DEFAULT_NAME = "Duende";

const char* ERR_BAD = "Mensagem inválida.";
const char* ERR_UNKNOWN = "Tipo de mensagem desconhecido.";
const char* ERR_NO_HELLO = "Conexão ainda não identificada. Tente de novo.";
const char* ERR_ALREADY = "Esta conexão já está identificada.";
const char* ERR_NO_ROOM = "Nenhuma sala com esse código.";
const char* ERR_BAD_CODE = "Código inválido: use as quatro letras da sala.";
const char* ERR_FULL = "A sala está cheia.";
const char* ERR_IN_ROOM = "Você já está em uma sala. Saia dela primeiro.";
const char* ERR_NOT_IN_ROOM = "Você não está em uma sala.";
const char* ERR_OWNER = "Só quem criou a sala pode fazer isso.";
const char* ERR_NEED_TWO = "A sala precisa de dois jogadores conectados.";
const char* ERR_NAME = "Nome inválido: use de 1 a 14 caracteres.";
const char* ERR_ROUTE = "Percurso inválido.";
const char* ERR_RESULT = "Resultado inválido.";
const char* ERR_PILOT = "Só o piloto envia o resultado da corrida.";
const char* ERR_NO_RACE = "Nenhuma corrida em andamento nesta sala.";
const char* ERR_SLOW_DOWN = "Muitos resultados em pouco tempo. Espere um pouco.";
const char* ERR_STORE = "Não foi possível guardar o resultado. Tente de novo.";
const char* ERR_BUSY = "Servidor cheio. Tente mais tarde.";

const char* MODES[] = {"local", "solo_pilot", "solo_deliver"};

}  // namespace

Lobby::Lobby(RankStore* store, LobbyOptions options, std::function<Clock::time_point()> now)
    : _store(store), _opt(options), _now(std::move(now)) {}

void Lobby::_log(const std::string& line) const {
  if (!_opt.log) return;
  std::time_t t = std::time(nullptr);
  char stamp[32];
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::cerr << stamp << " " << line << "\n";
}

Lobby::ConnId Lobby::attach(Peer* peer, const std::string& remote) {
  ConnId id = _next_conn++;
  Conn c;
  c.peer = peer;
  c.report_credit = _opt.reports_burst;
  c.report_at = _now();
  _conns.emplace(id, c);
  _log("connection " + std::to_string(id) + " opened" + (remote.empty() ? "" : " from " + remote));
  return id;
}

void Lobby::detach(ConnId c) {
  auto it = _conns.find(c);
  if (it == _conns.end()) return;
  int pid = it->second.player;
  _conns.erase(it);
  _log("connection " + std::to_string(c) + " closed");
  auto p = _players.find(pid);
  if (p == _players.end() || p->second.conn != c) return;
  p->second.conn = 0;
  p->second.offline_since = _now();
  if (Room* room = _room_of(p->second)) _broadcast_room(*room);
}

void Lobby::shutdown() {
  _conns.clear();
  for (auto& [id, p] : _players) p.conn = 0;
}

void Lobby::sweep() {
  const auto now = _now();
  std::vector<int> expired;
  for (auto& [id, p] : _players)
    if (p.conn == 0 && now - p.offline_since >= _opt.grace) expired.push_back(id);
  for (int id : expired) {
    _log("player " + std::to_string(id) + " timed out");
    _remove_player(id);
  }
}

void Lobby::_remove_player(int id) {
  auto it = _players.find(id);
  if (it == _players.end()) return;
  _leave_room(it->second, false);
  _by_token.erase(it->second.token);
  _players.erase(it);
}

// ---- sending ----

void Lobby::_send_frame(ConnId c, std::shared_ptr<const std::string> frame) {
  auto it = _conns.find(c);
  if (it != _conns.end()) it->second.peer->send(std::move(frame));
}

void Lobby::_send(ConnId c, const json& m) {
  _send_frame(c, std::make_shared<const std::string>(
                     m.dump(-1, ' ', false, json::error_handler_t::replace)));
}

void Lobby::_send_player(int id, const json& m) {
  auto it = _players.find(id);
  if (it != _players.end() && it->second.conn) _send(it->second.conn, m);
}

void Lobby::_error(ConnId c, const std::string& msg) {
  _send(c, {{"t", "err"}, {"msg", msg}});
}

void Lobby::refuse(ConnId c, const std::string& why) {
  _error(c, why);
}

json Lobby::_room_json(const Room& room) const {
  json players = json::array();
  for (const Member& m : room.members) {
    auto it = _players.find(m.id);
    if (it == _players.end()) continue;
    players.push_back({{"id", m.id},
                       {"name", it->second.name},
                       {"role", m.role},
                       {"online", it->second.conn != 0}});
  }
  return {{"code", room.code}, {"owner", room.owner}, {"route", room.route}, {"players", players}};
}

void Lobby::_broadcast_room(const Room& room) {
  auto frame =
      std::make_shared<const std::string>(json{{"t", "room"}, {"room", _room_json(room)}}.dump(
          -1, ' ', false, json::error_handler_t::replace));
  for (const Member& m : room.members) {
    auto it = _players.find(m.id);
    if (it != _players.end() && it->second.conn) _send_frame(it->second.conn, frame);
  }
}

Lobby::Room* Lobby::_room_of(const Player& p) {
  if (p.room.empty()) return nullptr;
  auto it = _rooms.find(p.room);
  return it == _rooms.end() ? nullptr : &it->second;
}

// ---- dispatch ----

void Lobby::handle(ConnId c, std::string_view frame) {
  // The boundary for library exceptions: a frame that trips one is refused like any bad frame.
  try {
    _dispatch(c, frame);
  } catch (const std::exception& e) {
    _log(std::string("frame refused on connection ") + std::to_string(c) + ": " + e.what());
    _error(c, ERR_BAD);
  }
}

void Lobby::_dispatch(ConnId c, std::string_view frame) {
  auto cit = _conns.find(c);
  if (cit == _conns.end()) return;
  Conn& conn = cit->second;
  if (is_relay_frame(frame)) {
    auto pit = _players.find(conn.player);
    if (pit == _players.end()) return _error(c, ERR_NO_HELLO);
    return _relay_frame(pit->second, frame);
  }
  json m = parse_shallow(frame);
  if (m.is_discarded() || !m.is_object()) return _error(c, ERR_BAD);
  auto t_it = m.find("t");
  std::string t;
  if (t_it != m.end()) {
    if (!t_it->is_string()) return _error(c, ERR_BAD);
    t = t_it->get<std::string>();
  }

  if (t == "ping") {
    auto it = m.find("c");
    if (it == m.end() || !it->is_number()) return _error(c, ERR_BAD);
    return _send(c, {{"t", "pong"}, {"c", *it}});
  }
  if (t == "hello") return _hello(c, conn, m);
  if (t == "rank") return _rank(c);
  if (t == "score") return _score(c, conn, m);

  static const char* KNOWN[] = {"r",    "leave", "create", "join", "name",
                                "swap", "route", "start",  "end"};
  bool known = false;
  for (const char* k : KNOWN) known = known || t == k;
  if (!known) return _error(c, ERR_UNKNOWN);

  auto pit = _players.find(conn.player);
  if (pit == _players.end()) return _error(c, ERR_NO_HELLO);
  Player& p = pit->second;

  if (t == "r") return _relay(p, m);
  if (t == "leave") return _leave_room(p, true);
  if (t == "create") return _create(c, p);
  if (t == "join") return _join(c, p, m);
  if (t == "name") return _name(c, p, m);
  if (t == "swap") return _swap(c, p);
  if (t == "route") return _route(c, p, m);
  if (t == "start") return _start(c, p);
  if (t == "end") return _end(c, conn, p, m);
}

// ---- identity ----

void Lobby::_hello(ConnId c, Conn& conn, const json& m) {
  auto token = fields::text(m, "token").value_or("");
  if (conn.player) {
    // A connection speaks for one player; a repeated hello only hears its identity again.
    auto it = _players.find(conn.player);
    if (it != _players.end() && (token.empty() || token == it->second.token)) {
      _send(c, {{"t", "joined"}, {"id", it->second.id}, {"token", it->second.token}});
      if (Room* room = _room_of(it->second)) _send(c, {{"t", "room"}, {"room", _room_json(*room)}});
      return;
    }
    return _error(c, ERR_ALREADY);
  }

  if (!token.empty()) {
    auto known = _by_token.find(token);
    if (known != _by_token.end()) {
      Player& p = _players.at(known->second);
      if (p.conn && p.conn != c) {
        // The newest connection wins: the old one is most likely a dead network path.
        auto old = _conns.find(p.conn);
        if (old != _conns.end()) {
          old->second.player = 0;
          old->second.peer->close();
        }
        _log("player " + std::to_string(p.id) + " taken over by connection " + std::to_string(c));
      }
      p.conn = c;
      conn.player = p.id;
      // A rename made while the connection was down could not be sent; the hello carries it.
      if (auto name = fields::fit_name(fields::text(m, "name").value_or(""), NAME_MAX_CHARS))
        p.name = *name;
      _send(c, {{"t", "joined"}, {"id", p.id}, {"token", p.token}});
      _log("player " + std::to_string(p.id) + " back on connection " + std::to_string(c));
      Room* room = _room_of(p);
      if (room && p.missed_partner_left) _send(c, {{"t", "partner_left"}});
      p.missed_partner_left = false;
      if (room) _broadcast_room(*room);
      return;
    }
  }

  if (_players.size() >= _opt.max_players) {
    // The client says hello once per connection: ending this one makes it try again later.
    _error(c, ERR_BUSY);
    conn.peer->finish();
    return;
  }
  Player p;
  p.id = _next_player++;
  // A hello is never refused for its name: the player would be left without an identity.
  p.name =
      fields::fit_name(fields::text(m, "name").value_or(""), NAME_MAX_CHARS).value_or(DEFAULT_NAME);
  do p.token = entropy::token();
  while (_by_token.count(p.token));
  p.conn = c;
  conn.player = p.id;
  _by_token[p.token] = p.id;
  _send(c, {{"t", "joined"}, {"id", p.id}, {"token", p.token}});
  // A client that brings a token we no longer know still thinks it is in a room.
  if (!token.empty()) _send(c, {{"t", "left"}});
  _log("player " + std::to_string(p.id) + " joined on connection " + std::to_string(c));
  _players.emplace(p.id, std::move(p));
}

void Lobby::_name(ConnId c, Player& p, const json& m) {
  auto raw = fields::text(m, "name");
  auto name = raw ? fields::clean_name(*raw, NAME_MAX_CHARS) : std::nullopt;
  if (!name) return _error(c, ERR_NAME);
  if (*name == p.name) return;
  p.name = *name;
  if (Room* room = _room_of(p)) _broadcast_room(*room);
}

// ---- rooms ----

void Lobby::_create(ConnId c, Player& p) {
  if (_room_of(p)) return _error(c, ERR_IN_ROOM);
  if (_rooms.size() >= _opt.max_rooms) return _error(c, ERR_BUSY);
  std::string code;
  do code = entropy::room_code();
  while (_rooms.count(code));
  Room room;
  room.code = code;
  room.owner = p.id;
  room.members.push_back({p.id, "pilot"});
  p.room = code;
  auto& stored = _rooms.emplace(code, std::move(room)).first->second;
  _log("room " + code + " created by player " + std::to_string(p.id));
  _broadcast_room(stored);
}

void Lobby::_join(ConnId c, Player& p, const json& m) {
  auto raw = fields::text(m, "code");
  if (!raw) return _error(c, ERR_BAD_CODE);
  std::string code;
  for (char ch : *raw) {
    if (ch == ' ') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') return _error(c, ERR_BAD_CODE);
    code.push_back(ch);
  }
  if (code.size() != 4) return _error(c, ERR_BAD_CODE);
  if (Room* mine = _room_of(p)) {
    if (mine->code == code) return _broadcast_room(*mine);
    return _error(c, ERR_IN_ROOM);
  }
  auto it = _rooms.find(code);
  if (it == _rooms.end()) return _error(c, ERR_NO_ROOM);
  Room& room = it->second;
  if (room.members.size() >= 2) return _error(c, ERR_FULL);
  const std::string role = room.members.front().role == "pilot" ? "deliverer" : "pilot";
  room.members.push_back({p.id, role});
  room.racing = false;
  p.room = code;
  _log("player " + std::to_string(p.id) + " joined room " + code);
  _broadcast_room(room);
}

void Lobby::_leave_room(Player& p, bool tell_self) {
  if (tell_self && p.conn) _send(p.conn, {{"t", "left"}});
  p.missed_partner_left = false;
  auto it = _rooms.find(p.room);
  p.room.clear();
  if (it == _rooms.end()) return;
  Room& room = it->second;
  std::erase_if(room.members, [&](const Member& m) { return m.id == p.id; });
  _log("player " + std::to_string(p.id) + " left room " + room.code);
  if (room.members.empty()) {
    _log("room " + room.code + " closed");
    _rooms.erase(it);
    return;
  }
  room.racing = false;
  if (room.owner == p.id) room.owner = room.members.front().id;
  if (auto stayer = _players.find(room.members.front().id); stayer != _players.end()) {
    if (stayer->second.conn)
      _send(stayer->second.conn, {{"t", "partner_left"}});
    else
      stayer->second.missed_partner_left = true;
  }
  _broadcast_room(room);
}

void Lobby::_swap(ConnId c, Player& p) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  for (Member& m : room->members) m.role = m.role == "pilot" ? "deliverer" : "pilot";
  _broadcast_room(*room);
}

void Lobby::_route(ConnId c, Player& p, const json& m) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  if (room->owner != p.id) return _error(c, ERR_OWNER);
  auto route = fields::integer(m, "route", 0, RankStore::ROUTES - 1);
  if (!route) return _error(c, ERR_ROUTE);
  if (room->route == *route) return;
  room->route = static_cast<int>(*route);
  _broadcast_room(*room);
}

void Lobby::_start(ConnId c, Player& p) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  if (room->owner != p.id) return _error(c, ERR_OWNER);
  bool ready = room->members.size() == 2;
  for (const Member& mem : room->members) {
    auto it = _players.find(mem.id);
    ready = ready && it != _players.end() && it->second.conn != 0;
  }
  if (!ready) return _error(c, ERR_NEED_TWO);
  room->racing = true;
  room->race_route = room->route;
  for (const Member& mem : room->members)
    (mem.role == "pilot" ? room->race_pilot : room->race_deliverer) = mem.id;
  json start = {{"t", "start"}, {"route", room->route}, {"seed", entropy::uniform(1, 1000000)}};
  for (const Member& mem : room->members) _send_player(mem.id, start);
  _log("race started in room " + room->code + " on route " + std::to_string(room->route));
}

void Lobby::_relay(Player& p, const json& m) {
  // Frames of the usual shape never get here (see `is_relay_frame`); this one carries extra keys
  // or "d" is not an object. Only "d" goes on, in a frame of our own.
  auto d = m.find("d");
  if (d == m.end()) return;  // race traffic is never answered: an error per frame would flood
  _relay_frame(p, json{{"t", "r"}, {"d", *d}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Lobby::_relay_frame(Player& p, std::string_view frame) {
  Room* room = _room_of(p);
  if (!room) return;
  for (const Member& mem : room->members) {
    if (mem.id == p.id) continue;
    auto it = _players.find(mem.id);
    if (it != _players.end() && it->second.conn)
      _send_frame(it->second.conn, std::make_shared<const std::string>(frame));
  }
}

// ---- results ----

bool Lobby::_take_report(Conn& conn) {
  const auto now = _now();
  const double per = std::chrono::duration<double>(_opt.report_every).count();
  if (per > 0) {
    conn.report_credit += std::chrono::duration<double>(now - conn.report_at).count() / per;
  } else {
    conn.report_credit = _opt.reports_burst;
  }
  conn.report_at = now;
  if (conn.report_credit > _opt.reports_burst) conn.report_credit = _opt.reports_burst;
  if (conn.report_credit < 1) return false;
  conn.report_credit -= 1;
  return true;
}

void Lobby::_score(ConnId c, Conn& conn, const json& m) {
  if (!conn.player) return _error(c, ERR_NO_HELLO);
  auto route = fields::integer(m, "route", 0, RankStore::ROUTES - 1);
  auto score = fields::integer(m, "score", 0, SCORE_MAX);
  auto stars = fields::integer(m, "stars", 0, 3);
  auto team_raw = fields::text(m, "team");
  auto team = team_raw ? fields::clean_name(*team_raw, TEAM_MAX_CHARS) : std::nullopt;
  auto mode = fields::text(m, "mode");
  bool mode_ok = false;
  for (const char* known : MODES) mode_ok = mode_ok || (mode && *mode == known);
  if (!route || !score || !stars || !team || !mode_ok) return _error(c, ERR_RESULT);
  if (!_take_report(conn)) return _error(c, ERR_SLOW_DOWN);
  if (!_store || !_store->add(static_cast<int>(*route), *team, static_cast<int>(*stars),
                              static_cast<int>(*score), *mode))
    return _error(c, ERR_STORE);
}

void Lobby::_end(ConnId c, Conn& conn, Player& p, const json& m) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  int pilot = 0;
  if (room->racing) {
    pilot = room->race_pilot;
  } else {
    for (const Member& mem : room->members)
      if (mem.role == "pilot") pilot = mem.id;
  }
  if (pilot != p.id) return _error(c, ERR_PILOT);
  if (!room->racing) return _error(c, ERR_NO_RACE);
  auto res = m.find("result");
  if (res == m.end() || !res->is_object()) return _error(c, ERR_RESULT);
  auto score = fields::integer(*res, "score", 0, SCORE_MAX);
  auto stars = fields::integer(*res, "stars", 0, 3);
  auto deliverer = _players.find(room->race_deliverer);
  if (!score || !stars || deliverer == _players.end()) return _error(c, ERR_RESULT);
  if (!_take_report(conn)) return _error(c, ERR_SLOW_DOWN);
  const std::string team = p.name + " & " + deliverer->second.name;
  room->racing = false;
  // The route is the one both devices raced on, whatever the room shows now.
  if (!_store || !_store->add(room->race_route, team, static_cast<int>(*stars),
                              static_cast<int>(*score), "online"))
    return _error(c, ERR_STORE);
}

void Lobby::_rank(ConnId c) {
  json data = json::object();
  if (_store) {
    const auto& top = _store->top();
    for (int r = 0; r < RankStore::ROUTES; ++r) {
      json rows = json::array();
      for (const RankRow& row : top[r])
        rows.push_back({{"team", row.team}, {"stars", row.stars}, {"score", row.score}});
      data[std::to_string(r)] = rows;
    }
  }
  _send(c, {{"t", "rank"}, {"data", data}});
}

}  // namespace relay
