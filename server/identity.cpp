#include "identity.h"

#include <algorithm>
#include <vector>

#include "entropy.h"
#include "protocol/names.h"

namespace relay {

namespace proto = tavro::protocol;
using Code = proto::RefusalCode;

namespace {

const char* DEFAULT_NAME = "Duende";

}  // namespace

void Identity::hello(ConnId c, Conn& conn, const proto::Hello& m) {
  const std::string& token = m.token;
  if (conn.player) {
    // A connection speaks for one player; a repeated hello only hears its identity again.
    Player* p = _players.find(conn.player);
    if (p && (token.empty() || token == p->token)) {
      _players.send(c, proto::Joined{p->id, p->token, _ctx.opt.by_room});
      if (Room* room = _rooms.of(*p)) _players.send(c, _rooms.state(*room));
      return;
    }
    return _players.refuse(c, Code::AlreadyIdentified);
  }
  if (!token.empty()) {
    const std::string hash = token_hash(token);
    Player* known = _players.by_token(hash);
    if (!known && _records.shared()) {
      known = _adopt(hash);
      // The store may know the token: the player it names must not be made again afresh.
      if (!known && !_records.reachable()) return _unavailable(c, conn);
    }
    if (known) return _welcome_back(c, conn, *known, m);
  }
  _welcome(c, conn, m);
}

void Identity::_unavailable(ConnId c, Conn& conn) {
  _ctx.log("hello on connection " + std::to_string(c) + " refused: the room store is out of reach");
  // The client says hello once per connection: ending this one makes it try again later.
  _players.refuse(c, Code::ServerFull);
  conn.peer->finish();
}

void Identity::_welcome_back(ConnId c, Conn& conn, Player& p, const proto::Hello& m) {
  p.token = m.token;  // a player taken back from the store knew only its hash
  if (p.conn && p.conn != c) {
    // The newest connection wins: the old one is most likely a dead network path.
    if (Room* room = _rooms.of(p)) _traffic.unpair(room->code);
    if (Conn* old = _players.conn(p.conn)) {
      old->player = 0;
      old->peer->link(nullptr, false);
      old->peer->close();
    }
    _ctx.log("player " + std::to_string(p.id) + " taken over by connection " + std::to_string(c));
  }
  p.conn = c;
  conn.player = p.id;
  // A rename made while the connection was down could not be sent; the hello carries it.
  if (auto name = proto::fit_name(m.name, proto::NAME_LEN)) p.name = *name;
  _players.send(c, proto::Joined{p.id, p.token, _ctx.opt.by_room});
  _ctx.log("player " + std::to_string(p.id) + " back on connection " + std::to_string(c));
  Room* room = _rooms.of(p);
  if (room && p.missed_partner_left) _players.send(c, proto::PartnerLeft{});
  p.missed_partner_left = false;
  _rooms.save(p);
  if (room)
    _rooms.broadcast(*room);
  else
    conn.peer->link(nullptr, true);
}

void Identity::_welcome(ConnId c, Conn& conn, const proto::Hello& m) {
  const bool address_full = _players.address_full(conn.address, _ctx.opt.per_address.players);
  if (_players.count() >= _ctx.opt.max_players || address_full) {
    _ctx.refused(address_full ? Refusal::AddressPlayers : Refusal::Players);
    // The client says hello once per connection: ending this one makes it try again later.
    _players.refuse(c, Code::ServerFull);
    conn.peer->finish();
    return;
  }
  const auto now = _ctx.now();
  Player p;
  p.address = conn.address;
  p.reports = {static_cast<double>(_ctx.opt.reports_burst), now};
  p.watches = {static_cast<double>(proto::WATCH_BURST), now};
  // A hello is never refused for its name: the player would be left without an identity.
  p.name = proto::fit_name(m.name, proto::NAME_LEN).value_or(DEFAULT_NAME);
  do {
    p.token = entropy::token();
    p.token_hash = token_hash(p.token);
  } while (_players.by_token(p.token_hash));
  p.conn = c;
  // Drawn until neither this instance nor the store knows the id. Two draws meeting is as
  // likely as guessing a 53-bit number; the store's check covers a player another instance made.
  for (int draw = 0;; ++draw) {
    p.id = entropy::player_id();
    if (_players.known(p.id)) continue;
    const StoreWrite w = _records.claim(p);
    if (w == StoreWrite::Done) break;
    if (w == StoreWrite::Unreachable || draw == 8) return _unavailable(c, conn);
  }
  conn.player = p.id;
  conn.peer->link(nullptr, true);
  _players.send(c, proto::Joined{p.id, p.token, _ctx.opt.by_room});
  // A client that brings a token we no longer know still thinks it is in a room.
  if (!m.token.empty()) _players.send(c, proto::LeftRoom{});
  _ctx.log("player " + std::to_string(p.id) + " joined on connection " + std::to_string(c));
  _players.add(std::move(p));
}

Player* Identity::_adopt(const std::string& hash) {
  auto record = _records.player_by_token(hash);
  if (!record) return nullptr;
  const PlayerId id = record->id;
  if (_players.find(id)) return nullptr;  // a player served here under another token
  _players.forget_remote(id);             // the partner kept here becomes the player itself
  Player p = _records.player_from(*record);
  p.token_hash = hash;
  // The instance that served it lets go of its connection, if it still holds one.
  if (!record->instance.empty() && record->instance != _link.instance())
    _link.take_over(record->instance, id);
  _ctx.log("player " + std::to_string(id) + " taken over from the shared store");
  Player& adopted = _players.add(std::move(p));
  if (!adopted.room.empty()) {
    Room* room = _mirror.load(adopted.room);
    const bool member = room && std::any_of(room->members.begin(), room->members.end(),
                                            [&](const Member& m) { return m.id == id; });
    if (!member) adopted.room.clear();
  }
  return &adopted;
}

void Identity::rename(ConnId c, Player& p, const proto::Rename* m) {
  if (!m) return _players.refuse(c, Code::BadName);
  if (m->name == p.name) return;
  p.name = m->name;
  _rooms.save(p);
  if (Room* room = _rooms.of(p)) _rooms.broadcast(*room);
}

void Identity::disconnect(ConnId c) {
  Conn* conn = _players.conn(c);
  if (!conn) return;
  const PlayerId id = conn->player;
  _players.detach(c);
  Player* p = _players.find(id);
  if (!p || p->conn != c) return;
  p->conn = 0;
  p->offline_since = _ctx.now();
  _rooms.save(*p);
  if (Room* room = _rooms.of(*p)) {
    _traffic.unpair(room->code);
    _rooms.broadcast(*room);
  }
}

void Identity::expire(Clock::time_point now) {
  std::vector<PlayerId> expired;
  for (const auto& [id, p] : _players.served())
    if (!p.conn && now - p.offline_since >= _ctx.opt.grace) expired.push_back(id);
  for (const auto& [id, r] : _players.remotes())
    if (r.remote.empty() && now - r.offline_since >= _ctx.opt.grace) expired.push_back(id);
  std::sort(expired.begin(), expired.end());
  for (PlayerId id : expired) {
    _ctx.log("player " + std::to_string(id) + " timed out");
    _remove(id);
  }
}

void Identity::_remove(PlayerId id) {
  if (Player* p = _players.find(id)) {
    _desk.leave(*p, false);
    _records.drop(*p);
    _players.remove(id);
    return;
  }
  // A remote member's record is its own instance's to drop (or to let expire).
  if (RemoteMember* r = _players.remote(id)) {
    _desk.leave(*r);
    _players.forget_remote(id);
  }
}

void Identity::let_go(PlayerId id) {
  Player* p = _players.find(id);
  if (!p) return;
  if (p->conn) {
    if (Conn* old = _players.conn(p->conn)) {
      old->player = 0;
      old->peer->close();
    }
  }
  _ctx.log("player " + std::to_string(id) + " taken over by another instance");
  const std::string code = p->room;
  _players.remove(id);
  // A remote member now: its room, if one is held here, follows the store from here on.
  Room* room = code.empty() ? nullptr : _rooms.find(code);
  if (!room) return;
  RemoteMember& r = _players.remote_slot(id);
  r = RemoteMember{};
  r.id = id;
  r.room = code;
  if (auto record = _records.room(code)) _mirror.apply(*room, *record, true);
  _rooms.evict_if_remote(code);
}

void Identity::restore(const std::vector<StoredPlayer>& records) {
  for (const StoredPlayer& record : records) {
    if (_players.known(record.id) || _players.by_token(record.token_hash)) continue;
    _players.add(_records.player_from(record));
  }
}

}  // namespace relay
