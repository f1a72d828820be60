#include "lobby.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <type_traits>

#include "entropy.h"
#include "log.h"
#include "protocol/codec.h"
#include "protocol/names.h"
#include "relay_frame.h"

namespace relay {

namespace proto = tavro::protocol;

namespace {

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
const int STORE_RETRY_S = 5;  // a ranking that failed a write is given a moment before the next
const char* ERR_MISMATCH = "Resultado não confere.";
const char* ERR_RECORD = "Registro da corrida inválido.";
const char* ERR_SEED = "Esta corrida não é a que o servidor começou.";
const char* ERR_RUN_BAD = "Corrida inválida.";
const char* ERR_RUN_GONE = "Esta corrida não está mais no ranking.";
const char* ERR_RUN_SLOW = "Muitos pedidos de corridas em pouco tempo. Espere um pouco.";
const char* ERR_BUSY = "Servidor cheio. Tente mais tarde.";
const char* ERR_TOO_MANY_ROOMS = "Salas demais abertas a partir desta rede. Tente mais tarde.";

void count_down(std::unordered_map<std::string, std::size_t>& at, const std::string& address) {
  if (address.empty()) return;
  auto it = at.find(address);
  if (it != at.end() && --it->second == 0) at.erase(it);
}

}  // namespace

Lobby::Lobby(RankStore* store, LobbyOptions options, std::function<Clock::time_point()> now)
    : _store(store), _opt(options), _now(std::move(now)) {
  _commit = [this](RankReport r, std::function<void(Kept)> done) {
    const auto t0 = Clock::now();
    const Kept k = _store->add(std::vector<RankReport>{std::move(r)})[0];
    if (k == Kept::Ranked && _metrics) _metrics->rank_commit(Clock::now() - t0);
    done(k);
  };
}

void Lobby::_log(const std::string& line) const {
  if (_opt.log) log_line(line);
}

Lobby::ConnId Lobby::attach(Peer* peer, const std::string& remote) {
  ConnId id = _next_conn++;
  Conn c;
  c.peer = peer;
  if (std::string a = address_of(remote); capped(_opt.per_address, a)) c.address = std::move(a);
  _conns.emplace(id, std::move(c));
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
  _save(p->second);
  if (Room* room = _room_of(p->second)) {
    _unpair(room->code);
    _broadcast_room(*room);
  }
}

void Lobby::shutdown() {
  for (auto& [code, pairing] : _pairings) pairing->end();
  _pairings.clear();
  _conns.clear();
  for (auto& [id, p] : _players) p.conn = 0;
}

void Lobby::sweep() {
  const auto now = _now();
  if (_shared()) _sweep_shared(now);
  std::vector<int> expired;
  for (auto& [id, p] : _players)
    if (!_online(p) && now - p.offline_since >= _opt.grace) expired.push_back(id);
  for (int id : expired) {
    _log("player " + std::to_string(id) + " timed out");
    _remove_player(id);
  }
}

void Lobby::_remove_player(int id) {
  auto it = _players.find(id);
  if (it == _players.end()) return;
  _leave_room(it->second, false);
  count_down(_players_at, it->second.address);
  if (auto t = _by_token.find(it->second.token_hash); t != _by_token.end() && t->second == id)
    _by_token.erase(t);
  // A stub's record is its own instance's to drop (or to let expire).
  if (_room_store && !it->second.stub)
    _room_store->drop_player({it->second.id, {}, it->second.token_hash, {}, false, {}, false, {}});
  _players.erase(it);
}

// ---- the room store ----

StoredPlayer Lobby::_record_of(const Player& p) const {
  StoredPlayer record{
      p.id,        p.name, p.token_hash, p.room, p.missed_partner_left, _room_store->instance(),
      p.conn != 0, {}};
  const auto now = _now();
  for (const auto& [seed, expires] : p.seeds)
    if (expires > now)
      record.seeds.emplace_back(
          seed, static_cast<int>(
                    std::chrono::duration_cast<std::chrono::seconds>(expires - now).count()));
  return record;
}

void Lobby::_save(const Player& p) {
  if (!_room_store || p.stub) return;
  _room_store->put_player(_record_of(p));
  // Its partner's instance shows it online or not, and by its name.
  if (Room* room = _room_of(p)) _sync(*room);
}

void Lobby::_save(const Room& r) {
  if (!_room_store) return;
  StoredRoom s{r.code,       r.owner,      r.route,          {},         r.racing,
               r.race_route, r.race_pilot, r.race_deliverer, r.race_seed};
  for (const Member& m : r.members) s.members.push_back({m.id, m.role});
  _room_store->put_room(s);
  _sync(r);
}

void Lobby::_take_settings(Room& room, const StoredRoom& r) {
  room.owner = r.owner;
  room.route = r.route;
  room.racing = r.racing;
  room.race_route = r.race_route;
  room.race_pilot = r.race_pilot;
  room.race_deliverer = r.race_deliverer;
  room.race_seed = r.race_seed;
}

namespace {

// A stored player's seeds, each with the life it had left when it was written.
std::vector<std::pair<int, Clock::time_point>> held_seeds(const StoredPlayer& sp,
                                                          Clock::time_point now) {
  std::vector<std::pair<int, Clock::time_point>> seeds;
  for (const auto& [seed, life] : sp.seeds)
    seeds.emplace_back(seed, now + std::chrono::seconds(life));
  return seeds;
}

}  // namespace

void Lobby::restore() {
  if (!_room_store) return;
  StoredLobby stored = _room_store->load_all();
  const auto now = _now();
  for (const StoredPlayer& sp : stored.players) {
    if (_players.count(sp.id) || _by_token.count(sp.token_hash)) continue;
    Player p;
    p.id = sp.id;
    p.name = sp.name;
    p.token_hash = sp.token_hash;
    p.room = sp.room;
    p.missed_partner_left = sp.missed_partner_left;
    p.seeds = held_seeds(sp, now);
    p.offline_since = now;  // the grace runs from the restart: no one could come back before it
    p.reports = {static_cast<double>(_opt.reports_burst), now};
    p.watches = {static_cast<double>(proto::WATCH_BURST), now};
    _next_player = std::max(_next_player, p.id + 1);
    _by_token[p.token_hash] = p.id;
    _players.emplace(p.id, std::move(p));
  }
  for (const StoredRoom& sr : stored.rooms) {
    Room room;
    room.code = sr.code;
    _take_settings(room, sr);
    // Only members that came back as players of this room: the two records were written one
    // after the other, and the process may have died between them.
    for (const StoredMember& m : sr.members) {
      auto it = _players.find(m.id);
      if (it != _players.end() && it->second.room == sr.code)
        room.members.push_back({m.id, m.role});
    }
    if (room.members.empty()) {
      _room_store->drop_room(sr.code);
      continue;
    }
    if (std::none_of(room.members.begin(), room.members.end(),
                     [&](const Member& m) { return m.id == room.owner; }))
      room.owner = room.members.front().id;
    _rooms.emplace(room.code, std::move(room));
  }
  for (auto& [id, p] : _players) {
    if (!p.room.empty() && !_rooms.count(p.room)) {
      p.room.clear();
      _save(p);
    }
  }
  _log("restored " + std::to_string(_players.size()) + " players and " +
       std::to_string(_rooms.size()) + " rooms from the store");
}

// ---- rooms shared with other instances ----

void Lobby::_sync(const Room& r) {
  if (!_shared()) return;
  std::vector<std::string> told;
  for (const Member& m : r.members) {
    auto it = _players.find(m.id);
    if (it == _players.end() || !it->second.stub) continue;
    const std::string& home = it->second.home;
    if (home.empty() || home == _room_store->instance() ||
        std::find(told.begin(), told.end(), home) != told.end())
      continue;
    told.push_back(home);
    _room_store->publish(home, "s " + r.code);
  }
}

std::unordered_map<std::string, int>::iterator Lobby::_adopt(const std::string& hash) {
  auto record = _room_store->player_by_token(hash);
  if (!record) return _by_token.end();
  const auto now = _now();
  if (auto old = _players.find(record->id); old != _players.end()) {
    if (!old->second.stub) return _by_token.end();  // a local player under another token
    _players.erase(old);                            // the partner's stub becomes the player itself
  }
  Player p;
  p.id = record->id;
  p.name = record->name;
  p.token_hash = hash;
  p.room = record->room;
  p.missed_partner_left = record->missed_partner_left;
  p.seeds = held_seeds(*record, now);
  p.offline_since = now;
  p.reports = {static_cast<double>(_opt.reports_burst), now};
  p.watches = {static_cast<double>(proto::WATCH_BURST), now};
  // The instance that served it lets go of its connection, if it still holds one.
  if (!record->instance.empty() && record->instance != _room_store->instance())
    _room_store->publish(record->instance, "k " + std::to_string(p.id));
  _log("player " + std::to_string(p.id) + " taken over from the shared store");
  const std::string code = p.room;
  _by_token[hash] = p.id;
  _players.emplace(p.id, std::move(p));
  if (!code.empty()) {
    Room* room = _load_room(code);
    const bool member = room && std::any_of(room->members.begin(), room->members.end(),
                                            [&](const Member& m) { return m.id == record->id; });
    if (!member) _players.at(record->id).room.clear();
  }
  return _by_token.find(hash);
}

Lobby::Room* Lobby::_load_room(const std::string& code) {
  auto record = _room_store->room(code);
  if (!record) return nullptr;
  auto it = _rooms.find(code);
  if (it == _rooms.end()) {
    Room room;
    room.code = code;
    it = _rooms.emplace(code, std::move(room)).first;
  }
  _apply_room(it->second, *record, false);
  if (it->second.members.empty()) {
    _rooms.erase(it);
    return nullptr;
  }
  return &it->second;
}

void Lobby::_apply_room(Room& room, const StoredRoom& record, bool tell) {
  const std::vector<Member> before = room.members;
  const bool started = record.racing && (!room.racing || room.race_seed != record.race_seed);
  _take_settings(room, record);
  room.members.clear();
  const auto now = _now();
  for (const StoredMember& m : record.members) {
    auto it = _players.find(m.id);
    if (it != _players.end() && !it->second.stub) {
      // Served here: its own record is this instance's, and it is in this room here too.
      if (it->second.room == room.code) room.members.push_back({m.id, m.role});
      continue;
    }
    auto stored = _room_store->player(m.id);
    if (!stored) continue;
    Player& stub = _players[m.id];
    const bool was_online = stub.stub && !stub.remote.empty();
    stub.id = m.id;
    stub.stub = true;
    stub.name = stored->name;
    stub.token_hash = stored->token_hash;
    stub.room = room.code;
    stub.home = stored->instance;
    const bool there = stored->online && stored->instance != _room_store->instance() &&
                       _room_store->alive(stored->instance);
    stub.remote = there ? stored->instance : std::string();
    if (!there && (was_online || stub.offline_since == Clock::time_point{}))
      stub.offline_since = now;
    room.members.push_back({m.id, m.role});
  }
  const auto still = [&](int id) {
    return std::any_of(room.members.begin(), room.members.end(),
                       [&](const Member& m) { return m.id == id; });
  };
  bool partner_left = false;
  for (const Member& m : before) {
    if (still(m.id)) continue;
    auto it = _players.find(m.id);
    if (it == _players.end() || !it->second.stub) continue;
    partner_left = true;
    _players.erase(it);
  }
  // Whether the member here reaches its partner through the lobby changes with where the
  // partner is served (a stub is never paired, so this only sets where traffic goes).
  if (std::any_of(room.members.begin(), room.members.end(), [&](const Member& m) {
        auto it = _players.find(m.id);
        return it != _players.end() && it->second.stub;
      }))
    _pair(room);
  if (!tell) return;
  for (const Member& m : room.members) {
    auto it = _players.find(m.id);
    if (it == _players.end() || it->second.stub) continue;
    if (partner_left) {
      if (it->second.conn) {
        _send(it->second.conn, proto::PartnerLeft{});
      } else {
        it->second.missed_partner_left = true;
        _room_store->put_player(_record_of(it->second));
      }
    }
  }
  _broadcast_room(room);
  if (started) {
    const proto::ServerMessage start = proto::RaceStart{room.race_route, room.race_seed};
    for (const Member& m : room.members) _send_player(m.id, start);
  }
}

void Lobby::_evict_if_remote(std::string code) {
  if (!_shared()) return;
  auto it = _rooms.find(code);
  if (it == _rooms.end()) return;
  for (const Member& m : it->second.members) {
    auto p = _players.find(m.id);
    if (p != _players.end() && !p->second.stub) return;
  }
  for (const Member& m : it->second.members) _players.erase(m.id);
  count_down(_rooms_at, it->second.address);
  _rooms.erase(it);
}

void Lobby::_let_go(int id) {
  auto it = _players.find(id);
  if (it == _players.end() || it->second.stub) return;
  Player& p = it->second;
  if (p.conn) {
    auto old = _conns.find(p.conn);
    if (old != _conns.end()) {
      old->second.player = 0;
      old->second.peer->close();
    }
  }
  _log("player " + std::to_string(id) + " taken over by another instance");
  if (auto t = _by_token.find(p.token_hash); t != _by_token.end() && t->second == id)
    _by_token.erase(t);
  count_down(_players_at, p.address);
  const std::string code = p.room;
  // A stub now: its room, if one is held here, follows the store from here on.
  p = Player{};
  p.id = id;
  p.stub = true;
  if (code.empty() || !_rooms.count(code)) {
    _players.erase(id);
    return;
  }
  _players[id].room = code;
  if (auto record = _room_store->room(code)) _apply_room(_rooms.at(code), *record, true);
  _evict_if_remote(code);
}

void Lobby::_sweep_shared(Clock::time_point now) {
  // Partners whose instance stopped saying it is alive are offline from now: their players
  // will come back through another instance, or time out here. One whose instance is heard
  // again (it was Redis that was out of reach) is online again if its record says so.
  std::vector<std::string> homes, dead;
  for (auto& [id, p] : _players)
    if (p.stub && !p.home.empty() && std::find(homes.begin(), homes.end(), p.home) == homes.end())
      homes.push_back(p.home);
  for (const std::string& h : homes)
    if (!_room_store->alive(h)) dead.push_back(h);
  std::vector<std::string> changed;
  for (auto& [id, p] : _players) {
    if (!p.stub || p.home.empty()) continue;
    const bool home_dead = std::find(dead.begin(), dead.end(), p.home) != dead.end();
    if (!p.remote.empty() && home_dead) {
      p.remote.clear();
      p.offline_since = now;
      changed.push_back(p.room);
    } else if (p.remote.empty() && !home_dead) {
      auto stored = _room_store->player(id);
      if (stored && stored->online && stored->instance == p.home) {
        p.remote = p.home;
        changed.push_back(p.room);
      }
    }
  }
  for (const std::string& code : changed)
    if (auto it = _rooms.find(code); it != _rooms.end()) _broadcast_room(it->second);
  // The records of players connected here, and their rooms, are kept from expiring.
  const auto every = std::max<Clock::duration>(_opt.grace / 4, std::chrono::seconds(1));
  if (now - _refreshed_at < every) return;
  _refreshed_at = now;
  std::vector<StoredPlayer> players;
  std::vector<std::string> rooms;
  for (auto& [id, p] : _players) {
    if (p.stub || !p.conn) continue;
    players.push_back({p.id, {}, p.token_hash, {}, false, {}, true, {}});
    if (!p.room.empty()) rooms.push_back(p.room);
  }
  _room_store->refresh(players, rooms);
}

void Lobby::on_instance_message(std::string_view message) {
  if (!_shared() || message.size() < 3 || message[1] != ' ') return;
  const char kind = message[0];
  std::string_view rest = message.substr(2);
  if (kind == 's') {
    const std::string code(rest);
    auto it = _rooms.find(code);
    if (it == _rooms.end()) return;
    if (auto record = _room_store->room(code)) _apply_room(it->second, *record, true);
    return _evict_if_remote(code);
  }
  const auto line_end = rest.find('\n');
  const std::string_view number = rest.substr(0, line_end);
  int id = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), id);
  if (ec != std::errc() || end != number.data() + number.size()) return;
  if (kind == 'k') return _let_go(id);
  if (kind != 'd' || line_end == std::string_view::npos) return;
  auto p = _players.find(id);
  if (p == _players.end() || p->second.stub || !p->second.conn) return;
  auto conn = _conns.find(p->second.conn);
  if (conn != _conns.end())
    conn->second.peer->relay(std::make_shared<const std::string>(rest.substr(line_end + 1)));
}

// ---- sending ----

void Lobby::_send_frame(ConnId c, std::shared_ptr<const std::string> frame) {
  auto it = _conns.find(c);
  if (it != _conns.end()) it->second.peer->send(std::move(frame));
}

void Lobby::_send(ConnId c, const proto::ServerMessage& m) {
  _send_frame(c, std::make_shared<const std::string>(proto::encode(m)));
}

void Lobby::_send_player(int id, const proto::ServerMessage& m) {
  auto it = _players.find(id);
  if (it != _players.end() && it->second.conn) _send(it->second.conn, m);
}

void Lobby::_error(ConnId c, const std::string& msg) {
  _send(c, proto::Refusal{msg, {}, 0});
}

void Lobby::refuse(ConnId c, const std::string& why) {
  _error(c, why);
}

proto::RoomUpdate Lobby::_room_state(const Room& room) const {
  proto::RoomUpdate u;
  u.room.code = room.code;
  u.room.owner = room.owner;
  u.room.route = room.route;
  for (const Member& m : room.members) {
    auto it = _players.find(m.id);
    if (it == _players.end()) continue;
    u.room.players.push_back({m.id, it->second.name, m.role, _online(it->second)});
  }
  return u;
}

void Lobby::_broadcast_room(const Room& room) {
  auto frame = std::make_shared<const std::string>(proto::encode(_room_state(room)));
  for (const Member& m : room.members) {
    auto it = _players.find(m.id);
    if (it != _players.end() && it->second.conn) _send_frame(it->second.conn, frame);
  }
  _pair(room);
}

Peer* Lobby::_peer_of(int player) {
  auto it = _players.find(player);
  if (it == _players.end() || !it->second.conn) return nullptr;
  auto c = _conns.find(it->second.conn);
  return c == _conns.end() ? nullptr : c->second.peer;
}

void Lobby::_pair(const Room& room) {
  Peer* a = room.members.size() > 0 ? _peer_of(room.members[0].id) : nullptr;
  Peer* b = room.members.size() > 1 ? _peer_of(room.members[1].id) : nullptr;
  auto it = _pairings.find(room.code);
  if (a && b) {
    if (it != _pairings.end() && it->second->joins(a, b)) return;
    if (it != _pairings.end()) it->second->end();
    auto pairing = std::make_shared<Pairing>(a, a->handle(), b, b->handle());
    _pairings[room.code] = pairing;
    a->link(pairing, true);
    b->link(pairing, true);
    return;
  }
  if (it != _pairings.end()) {
    it->second->end();
    _pairings.erase(it);
  }
  // A partner served by another instance is reached only through the lobby (and the store's
  // messages), so the traffic of the one here goes to the lobby; with nobody to reach it stops at
  // its session.
  auto remote = [this](const Room& r, std::size_t i) {
    if (r.members.size() <= i) return false;
    auto p = _players.find(r.members[i].id);
    return p != _players.end() && p->second.stub && !p->second.remote.empty();
  };
  if (a) a->link(nullptr, !remote(room, 1));
  if (b) b->link(nullptr, !remote(room, 0));
}

void Lobby::_unpair(const std::string& code) {
  auto it = _pairings.find(code);
  if (it == _pairings.end()) return;
  it->second->end();
  _pairings.erase(it);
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
  const proto::ClientFrame in = proto::decode_client(frame);
  if (in.fault == proto::Fault::Malformed) return _error(c, ERR_BAD);
  if (in.fault == proto::Fault::UnknownKind) return _error(c, ERR_UNKNOWN);
  // A known kind with bad fields still goes to its handler, which refuses it in its own words
  // once the checks that come first (identity, room, ownership) have passed.
  const bool ok = in.ok();

  // These need no identity (or check it themselves).
  if (auto* ping = std::get_if<proto::Ping>(&in.message))
    return ok ? _send(c, proto::Pong{ping->c}) : _error(c, ERR_BAD);
  if (auto* hello = std::get_if<proto::Hello>(&in.message))
    return ok ? _hello(c, conn, *hello) : _error(c, ERR_BAD);
  if (std::holds_alternative<proto::AskRanking>(in.message)) return _rank(c);
  if (auto* score = std::get_if<proto::ReportScore>(&in.message))
    return _score(c, conn, ok ? score : nullptr);

  auto pit = _players.find(conn.player);
  if (pit == _players.end()) return _error(c, ERR_NO_HELLO);
  Player& p = pit->second;
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, proto::Relay>) {
          if (ok) _relay(p, m);  // race traffic is never answered: an error per frame would flood
        } else if constexpr (std::is_same_v<T, proto::Leave>) {
          _leave_room(p, true);
        } else if constexpr (std::is_same_v<T, proto::CreateRoom>) {
          _create(c, p);
        } else if constexpr (std::is_same_v<T, proto::JoinRoom>) {
          _join(c, p, ok ? &m : nullptr);
        } else if constexpr (std::is_same_v<T, proto::Rename>) {
          _name(c, p, ok ? &m : nullptr);
        } else if constexpr (std::is_same_v<T, proto::SwapRoles>) {
          _swap(c, p);
        } else if constexpr (std::is_same_v<T, proto::ChooseRoute>) {
          _route(c, p, ok ? &m : nullptr);
        } else if constexpr (std::is_same_v<T, proto::StartRace>) {
          _start(c, p);
        } else if constexpr (std::is_same_v<T, proto::AskSeed>) {
          _give_seed(c, p);
        } else if constexpr (std::is_same_v<T, proto::AskRun>) {
          _watch(c, p, ok ? &m : nullptr);
        } else if constexpr (std::is_same_v<T, proto::ReportEnd>) {
          _end(c, p, ok ? &m : nullptr);
        }
      },
      in.message);
}

// ---- identity ----

void Lobby::_hello(ConnId c, Conn& conn, const proto::Hello& m) {
  const std::string& token = m.token;
  if (conn.player) {
    // A connection speaks for one player; a repeated hello only hears its identity again.
    auto it = _players.find(conn.player);
    if (it != _players.end() && (token.empty() || token == it->second.token)) {
      _send(c, proto::Joined{it->second.id, it->second.token});
      if (Room* room = _room_of(it->second)) _send(c, _room_state(*room));
      return;
    }
    return _error(c, ERR_ALREADY);
  }

  if (!token.empty()) {
    const std::string hash = token_hash(token);
    auto known = _by_token.find(hash);
    if (known == _by_token.end() && _shared()) known = _adopt(hash);
    if (known != _by_token.end()) {
      Player& p = _players.at(known->second);
      p.token = token;  // a player taken back from the store knew only its hash
      if (p.conn && p.conn != c) {
        // The newest connection wins: the old one is most likely a dead network path.
        if (Room* room = _room_of(p)) _unpair(room->code);
        auto old = _conns.find(p.conn);
        if (old != _conns.end()) {
          old->second.player = 0;
          old->second.peer->link(nullptr, false);
          old->second.peer->close();
        }
        _log("player " + std::to_string(p.id) + " taken over by connection " + std::to_string(c));
      }
      p.conn = c;
      conn.player = p.id;
      // A rename made while the connection was down could not be sent; the hello carries it.
      if (auto name = proto::fit_name(m.name, proto::NAME_LEN)) p.name = *name;
      _send(c, proto::Joined{p.id, p.token});
      _log("player " + std::to_string(p.id) + " back on connection " + std::to_string(c));
      Room* room = _room_of(p);
      if (room && p.missed_partner_left) _send(c, proto::PartnerLeft{});
      p.missed_partner_left = false;
      _save(p);
      if (room)
        _broadcast_room(*room);
      else
        conn.peer->link(nullptr, true);
      return;
    }
  }

  const bool address_full = !conn.address.empty() && _players_at.count(conn.address) &&
                            _players_at[conn.address] >= _opt.per_address.players;
  if (_players.size() >= _opt.max_players || address_full) {
    _refused(address_full ? Refusal::AddressPlayers : Refusal::Players);
    // The client says hello once per connection: ending this one makes it try again later.
    _error(c, ERR_BUSY);
    conn.peer->finish();
    return;
  }
  Player p;
  p.address = conn.address;
  if (!p.address.empty()) ++_players_at[p.address];
  p.reports = {static_cast<double>(_opt.reports_burst), _now()};
  p.watches = {static_cast<double>(proto::WATCH_BURST), _now()};
  p.id = _room_store ? _room_store->new_player_id() : 0;
  if (p.id == 0 || _players.count(p.id)) p.id = _next_player++;
  // A hello is never refused for its name: the player would be left without an identity.
  p.name = proto::fit_name(m.name, proto::NAME_LEN).value_or(DEFAULT_NAME);
  do {
    p.token = entropy::token();
    p.token_hash = token_hash(p.token);
  } while (_by_token.count(p.token_hash));
  p.conn = c;
  conn.player = p.id;
  _by_token[p.token_hash] = p.id;
  _save(p);
  conn.peer->link(nullptr, true);
  _send(c, proto::Joined{p.id, p.token});
  // A client that brings a token we no longer know still thinks it is in a room.
  if (!token.empty()) _send(c, proto::LeftRoom{});
  _log("player " + std::to_string(p.id) + " joined on connection " + std::to_string(c));
  _players.emplace(p.id, std::move(p));
}

void Lobby::_name(ConnId c, Player& p, const proto::Rename* m) {
  if (!m) return _error(c, ERR_NAME);
  if (m->name == p.name) return;
  p.name = m->name;
  _save(p);
  if (Room* room = _room_of(p)) _broadcast_room(*room);
}

// ---- rooms ----

void Lobby::_create(ConnId c, Player& p) {
  if (_room_of(p)) return _error(c, ERR_IN_ROOM);
  if (_rooms.size() >= _opt.max_rooms) {
    _refused(Refusal::Rooms);
    return _error(c, ERR_BUSY);
  }
  // Counted against the address the connection comes from now, whoever created the player.
  const std::string& address = _conns.at(c).address;
  if (!address.empty() && _rooms_at.count(address) &&
      _rooms_at[address] >= _opt.per_address.rooms) {
    _refused(Refusal::AddressRooms);
    return _error(c, ERR_TOO_MANY_ROOMS);
  }
  std::string code;
  do code = entropy::room_code();
  while (_rooms.count(code) || (_room_store && !_room_store->claim_code(code)));
  Room room;
  room.code = code;
  room.owner = p.id;
  room.members.push_back({p.id, proto::Role::Pilot});
  room.address = address;
  if (!address.empty()) ++_rooms_at[address];
  p.room = code;
  auto& stored = _rooms.emplace(code, std::move(room)).first->second;
  _save(stored);
  _save(p);
  _log("room " + code + " created by player " + std::to_string(p.id));
  _broadcast_room(stored);
}

void Lobby::_join(ConnId c, Player& p, const proto::JoinRoom* m) {
  if (!m) return _error(c, ERR_BAD_CODE);
  const std::string& code = m->code;
  if (Room* mine = _room_of(p)) {
    if (mine->code == code) return _broadcast_room(*mine);
    return _error(c, ERR_IN_ROOM);
  }
  auto it = _rooms.find(code);
  // Made on another instance: its record and its owner's come from the store.
  if (it == _rooms.end() && _shared() && _load_room(code)) it = _rooms.find(code);
  if (it == _rooms.end()) return _error(c, ERR_NO_ROOM);
  Room& room = it->second;
  if (room.members.size() >= 2) {
    _error(c, ERR_FULL);
    return _evict_if_remote(code);
  }
  room.members.push_back({p.id, proto::other(room.members.front().role)});
  room.racing = false;
  p.room = code;
  _save(room);
  _save(p);
  _log("player " + std::to_string(p.id) + " joined room " + code);
  _broadcast_room(room);
}

void Lobby::_leave_room(Player& p, bool tell_self) {
  _unpair(p.room);
  if (Peer* mine = _peer_of(p.id)) mine->link(nullptr, true);
  if (tell_self && p.conn) _send(p.conn, proto::LeftRoom{});
  p.missed_partner_left = false;
  auto it = _rooms.find(p.room);
  const bool was_in_room = !p.room.empty();
  p.room.clear();
  if (was_in_room) _save(p);
  if (it == _rooms.end()) return;
  Room& room = it->second;
  std::erase_if(room.members, [&](const Member& m) { return m.id == p.id; });
  _log("player " + std::to_string(p.id) + " left room " + room.code);
  if (room.members.empty()) return _close_room(it);
  room.racing = false;
  if (room.owner == p.id) room.owner = room.members.front().id;
  _save(room);
  // A stayer served by another instance hears it from there, when its copy of the room changes.
  if (auto stayer = _players.find(room.members.front().id);
      stayer != _players.end() && !stayer->second.stub) {
    if (stayer->second.conn) {
      _send(stayer->second.conn, proto::PartnerLeft{});
    } else {
      stayer->second.missed_partner_left = true;
      _save(stayer->second);
    }
  }
  _broadcast_room(room);
  _evict_if_remote(room.code);
}

void Lobby::_close_room(std::map<std::string, Room>::iterator it) {
  _log("room " + it->second.code + " closed");
  _unpair(it->second.code);
  count_down(_rooms_at, it->second.address);
  if (_room_store) _room_store->drop_room(it->second.code);
  _rooms.erase(it);
}

void Lobby::_swap(ConnId c, Player& p) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  for (Member& m : room->members) m.role = proto::other(m.role);
  _save(*room);
  _broadcast_room(*room);
}

void Lobby::_route(ConnId c, Player& p, const proto::ChooseRoute* m) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  if (room->owner != p.id) return _error(c, ERR_OWNER);
  if (!m) return _error(c, ERR_ROUTE);
  if (room->route == m->route) return;
  room->route = m->route;
  _save(*room);
  _broadcast_room(*room);
}

void Lobby::_start(ConnId c, Player& p) {
  Room* room = _room_of(p);
  if (!room) return _error(c, ERR_NOT_IN_ROOM);
  if (room->owner != p.id) return _error(c, ERR_OWNER);
  bool ready = room->members.size() == 2;
  for (const Member& mem : room->members) {
    auto it = _players.find(mem.id);
    ready = ready && it != _players.end() && _online(it->second);
  }
  if (!ready) return _error(c, ERR_NEED_TWO);
  room->racing = true;
  room->race_route = room->route;
  for (const Member& mem : room->members)
    (mem.role == proto::Role::Pilot ? room->race_pilot : room->race_deliverer) = mem.id;
  room->race_seed = static_cast<int>(entropy::uniform(1, proto::SEED_MAX));
  // Written before anyone hears of the race: a restart from here on finds it.
  _save(*room);
  const proto::ServerMessage start = proto::RaceStart{room->route, room->race_seed};
  for (const Member& mem : room->members) _send_player(mem.id, start);
  _log("race started in room " + room->code + " on route " + std::to_string(room->route));
}

void Lobby::_relay(Player& p, const proto::Relay& m) {
  // Frames of the usual shape never get here (see `is_relay_frame`); this one carries extra keys
  // or "d" is not an object. Only a payload the game can read goes on (an object of some kind
  // "k"), in a frame of our own: anything else would only cost the partner a decode.
  const auto k = m.d.is_object() ? m.d.find("k") : m.d.end();
  if (!m.d.is_object() || k == m.d.end() || !k->is_string()) return;
  _relay_frame(p, proto::encode(proto::ServerMessage{m}));
}

void Lobby::_relay_frame(Player& p, std::string_view frame) {
  _relay_shared(p, std::make_shared<const std::string>(frame));
}

void Lobby::relay(ConnId c, std::shared_ptr<const std::string> frame) {
  auto cit = _conns.find(c);
  if (cit == _conns.end()) return;
  auto pit = _players.find(cit->second.player);
  if (pit == _players.end()) return _error(c, ERR_NO_HELLO);
  _relay_shared(pit->second, frame);
}

void Lobby::_relay_shared(Player& p, const std::shared_ptr<const std::string>& frame) {
  Room* room = _room_of(p);
  if (!room) return;
  for (const Member& mem : room->members) {
    if (mem.id == p.id) continue;
    auto it = _players.find(mem.id);
    if (it == _players.end()) continue;
    if (it->second.stub) {
      // Served by another instance: the frame goes on through the store's messages.
      if (!it->second.remote.empty())
        _room_store->publish(it->second.remote, "d " + std::to_string(mem.id) + "\n" + *frame);
      continue;
    }
    if (!it->second.conn) continue;
    auto conn = _conns.find(it->second.conn);
    if (conn != _conns.end()) conn->second.peer->relay(frame);
  }
}

// ---- results ----

bool Lobby::Allowance::take(Clock::time_point now, std::chrono::milliseconds every, int burst) {
  const double per = std::chrono::duration<double>(every).count();
  if (per > 0) {
    credit += std::chrono::duration<double>(now - at).count() / per;
  } else {
    credit = burst;
  }
  at = now;
  if (credit > burst) credit = burst;
  if (credit < 1) return false;
  credit -= 1;
  return true;
}

bool Lobby::_take_report(Player& p) {
  if (p.reports.take(_now(), _opt.report_every, _opt.reports_burst)) return true;
  _refused(Refusal::Reports);
  return false;
}

int Lobby::_report_wait(const Player& p) const {
  const double per = std::chrono::duration<double>(_opt.report_every).count();
  const double wait = std::ceil((1 - p.reports.credit) * per);
  return static_cast<int>(std::clamp(wait, 1.0, static_cast<double>(proto::RETRY_MAX_S)));
}

bool Lobby::_ranked_before(ConnId c, const std::string& id) {
  if (id.empty()) return false;
  if (_replaying.count(id)) return true;
  if (!_store || !_store->has_report(id)) return false;
  _send(c, proto::ReportAck{id});
  return true;
}

void Lobby::_report_error(ConnId c, const std::string& id, const char* msg, int retry_s) {
  _send(c, proto::Refusal{msg, id, id.empty() ? 0 : retry_s});
}

void Lobby::_score(ConnId c, Conn& conn, const proto::ReportScore* m) {
  if (!conn.player) return _error(c, ERR_NO_HELLO);
  if (!m) return _error(c, ERR_RESULT);
  if (_ranked_before(c, m->id)) return;
  Player& p = _players.at(conn.player);
  if (!_take_report(p)) return _report_error(c, m->id, ERR_SLOW_DOWN, _report_wait(p));
  const auto held = std::find_if(p.seeds.begin(), p.seeds.end(),
                                 [seed = m->seed](const auto& s) { return s.first == seed; });
  const auto expires = held == p.seeds.end() ? Clock::time_point{} : held->second;
  if (!_take_seed(p, m->seed)) {
    return _refuse_report(c, m->id, "seed " + std::to_string(m->seed) + " not handed out", ERR_SEED,
                          Refusal::BadSeed);
  }
  // A report the ranking could not store is asked to come again: its seed is given back.
  auto give_back = [this, player = p.id, seed = m->seed, expires] {
    auto it = _players.find(player);
    if (it == _players.end()) return;
    auto& seeds = it->second.seeds;
    if (seeds.size() >= static_cast<std::size_t>(proto::SEEDS_HELD)) seeds.erase(seeds.begin());
    seeds.emplace_back(seed, expires);
    _save(it->second);
  };
  _check_report(p.id, {m->route, m->seed, m->record, m->score, m->stars, {}}, m->team, m->mode,
                m->id, std::move(give_back));
}

void Lobby::_give_seed(ConnId c, Player& p) {
  // Always a fresh one: a seed nobody knew before the race cannot have been rehearsed.
  if (p.seeds.size() >= static_cast<std::size_t>(proto::SEEDS_HELD)) p.seeds.erase(p.seeds.begin());
  const int seed = static_cast<int>(entropy::uniform(1, proto::SEED_MAX));
  p.seeds.emplace_back(seed, _now() + std::chrono::seconds(proto::SEED_LIFE_S));
  _save(p);  // written before it is sent, so a race on it can still be reported after a restart
  _send(c, proto::SeedGiven{seed});
}

bool Lobby::_take_seed(Player& p, int seed) {
  const auto it = std::find_if(p.seeds.begin(), p.seeds.end(),
                               [seed](const auto& s) { return s.first == seed; });
  if (it == p.seeds.end()) return false;
  const bool fresh = _now() < it->second;
  p.seeds.erase(it);
  _save(p);
  return fresh;
}

void Lobby::_end(ConnId c, Player& p, const proto::ReportEnd* m) {
  // A report sent again after a drop, whose first coming was ranked: only the answer was lost.
  if (m && _ranked_before(c, m->id)) return;
  // Whatever stands in the way now stands for good: the race this report is of is over.
  const std::string id = m ? m->id : std::string();
  Room* room = _room_of(p);
  if (!room) return _report_error(c, id, ERR_NOT_IN_ROOM);
  int pilot = 0;
  if (room->racing) {
    pilot = room->race_pilot;
  } else {
    for (const Member& mem : room->members)
      if (mem.role == proto::Role::Pilot) pilot = mem.id;
  }
  if (pilot != p.id) return _report_error(c, id, ERR_PILOT);
  if (!room->racing) return _report_error(c, id, ERR_NO_RACE);
  auto deliverer = _players.find(room->race_deliverer);
  if (!m || deliverer == _players.end()) return _report_error(c, id, ERR_RESULT);
  if (!_take_report(p)) return _report_error(c, id, ERR_SLOW_DOWN, _report_wait(p));
  const std::string team = p.name + " & " + deliverer->second.name;
  room->racing = false;
  _save(*room);
  if (m->seed != room->race_seed) {
    return _refuse_report(c, id, "seed " + std::to_string(m->seed) + " is not the room's", ERR_SEED,
                          Refusal::BadSeed);
  }
  // A report the ranking could not store is asked to come again: the race is open for it again,
  // unless the room has moved on to another meanwhile.
  auto reopen = [this, code = room->code, seed = m->seed] {
    auto it = _rooms.find(code);
    if (it == _rooms.end() || it->second.racing || it->second.race_seed != seed) return;
    it->second.racing = true;
    _save(it->second);
  };
  // The route is the one both devices raced on, whatever the room shows now.
  _check_report(p.id, {room->race_route, m->seed, m->record, m->score, m->stars, {}}, team,
                proto::ReportMode::Online, id, std::move(reopen));
}

void Lobby::_check_report(int player, VerifyJob job, std::string team, proto::ReportMode mode,
                          std::string id, std::function<void()> give_back) {
  _reports.pending += 1;
  if (!id.empty()) _replaying.insert(id);
  if (_store) {
    // The replay's numbers, which are the claim's; the record is kept for anyone to watch.
    // This runs on the replay's worker, which never touches the lobby.
    job.keep = [commit = _commit, route = job.route, team = std::move(team),
                mode = std::string(report_mode_name(mode)), id,
                record = job.record](int score, int stars, std::function<void(bool)> then) {
      commit(RankReport{route, team, stars, score, mode, id, record},
             [then = std::move(then)](Kept k) { then(k != Kept::Failed); });
    };
  }
  _verify(std::move(job),
          [this, player, id = std::move(id), give_back = std::move(give_back)](Verdict v) {
            _reports.pending -= 1;
            _replaying.erase(id);
            const auto p = _players.find(player);
            const ConnId c = p == _players.end() ? 0 : p->second.conn;
            if (v.kind == Verdict::Kind::Mismatch)
              return _refuse_report(c, id, v.why, ERR_MISMATCH, Refusal::ResultMismatch);
            if (v.kind != Verdict::Kind::Ranked)
              return _refuse_report(c, id, v.why, ERR_RECORD, Refusal::BadRecord);
            if (!v.kept) {
              // Nothing of it was stored: the same report may come again and be ranked then.
              give_back();
              if (_conns.count(c)) _report_error(c, id, ERR_STORE, STORE_RETRY_S);
              return;
            }
            _reports.ranked += 1;
            if (_conns.count(c) && !id.empty()) _send(c, proto::ReportAck{id});
          });
}

void Lobby::_refuse_report(ConnId c, const std::string& id, const std::string& why, const char* msg,
                           Refusal reason) {
  _reports.refused += 1;
  _refused(reason);
  _log("report refused (" + why + "), " + std::to_string(_reports.refused) + " so far");
  if (_conns.count(c)) _report_error(c, id, msg);
}

void Lobby::_watch(ConnId c, Player& p, const proto::AskRun* m) {
  if (!m) return _error(c, ERR_RUN_BAD);
  // A record is up to tens of kilobytes: paced, so nobody turns the relay into a firehose.
  if (!p.watches.take(_now(), std::chrono::seconds(proto::WATCH_EVERY_S), proto::WATCH_BURST))
    return _error(c, ERR_RUN_SLOW);
  auto run = _store ? _store->run(m->id) : std::nullopt;
  if (!run) return _error(c, ERR_RUN_GONE);
  _send(c, proto::RunRecord{std::move(run->row), std::move(run->record)});
}

void Lobby::_rank(ConnId c) {
  proto::Ranking r;
  if (_store) r.data.routes = _store->top();
  _send(c, r);
}

}  // namespace relay
