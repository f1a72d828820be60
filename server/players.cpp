/*
 * A player and its connection refer to each other by id, and a player's `conn` of 0 means the
 * player is away. Sending to a player follows those links from player to connection to peer, and a
 * missing link drops the message quietly. Lookups hand out pointers into the maps, valid until
 * that entry is erased.
 */
#include "players.h"

#include "protocol/codec.h"

namespace relay {

namespace proto = tavro::protocol;

ConnId Players::attach(Peer* peer, const std::string& remote) {
  // Numbering starts at 1, which leaves 0 free to mean no connection.
  ConnId id = _next_conn++;
  Conn c;
  c.peer = peer;
  if (std::string a = address_of(remote); capped(_ctx.opt.per_address, a)) c.address = std::move(a);
  _conns.emplace(id, std::move(c));
  _ctx.log("connection " + std::to_string(id) + " opened" +
           (remote.empty() ? "" : " from " + remote));
  return id;
}

Conn* Players::conn(ConnId c) {
  auto it = _conns.find(c);
  return it == _conns.end() ? nullptr : &it->second;
}

// The player's own `conn` is not touched: until it is changed, `online` still answers true while
// `peer_of` finds nothing.
void Players::detach(ConnId c) {
  _conns.erase(c);
  _ctx.log("connection " + std::to_string(c) + " closed");
}

void Players::forget_connections() {
  _conns.clear();
  for (auto& [id, p] : _players) p.conn = 0;
}

Player* Players::find(PlayerId id) {
  auto it = _players.find(id);
  return it == _players.end() ? nullptr : &it->second;
}

Player* Players::by_token(const std::string& hash) {
  auto it = _by_token.find(hash);
  return it == _by_token.end() ? nullptr : find(it->second);
}

Player* Players::player_of(ConnId c) {
  Conn* conn = this->conn(c);
  Player* p = conn ? find(conn->player) : nullptr;
  // Both links must agree: if connection 3 names player 7 but 7 now holds connection 5, asking for
  // 3 gives null.
  return p && p->conn == c ? p : nullptr;
}

Player& Players::add(Player p) {
  // The address and token hash are read here, before `p` is moved into the map.
  _at.up(p.address);
  _by_token[p.token_hash] = p.id;
  const PlayerId id = p.id;
  return _players.insert_or_assign(id, std::move(p)).first->second;
}

void Players::remove(PlayerId id) {
  auto it = _players.find(id);
  if (it == _players.end()) return;
  _at.down(it->second.address);
  // If another player was added later under the same hash, the entry is theirs and stays.
  if (auto t = _by_token.find(it->second.token_hash); t != _by_token.end() && t->second == id)
    _by_token.erase(t);
  _players.erase(it);
}

RemoteMember* Players::remote(PlayerId id) {
  auto it = _remotes.find(id);
  return it == _remotes.end() ? nullptr : &it->second;
}

const std::string* Players::name_of(PlayerId id) {
  if (Player* p = find(id)) return &p->name;
  if (RemoteMember* r = remote(id)) return &r->name;
  return nullptr;
}

bool Players::online(PlayerId id) {
  if (Player* p = find(id)) return p->conn != 0;
  RemoteMember* r = remote(id);
  return r && !r->remote.empty();
}

void Players::send_frame(ConnId c, std::shared_ptr<const std::string> frame) {
  if (Conn* conn = this->conn(c)) conn->peer->send(std::move(frame));
}

void Players::send(ConnId c, const proto::ServerMessage& m) {
  send_frame(c, std::make_shared<const std::string>(proto::encode(m)));
}

void Players::send_player(PlayerId id, const proto::ServerMessage& m) {
  if (Player* p = find(id); p && p->conn) send(p->conn, m);
}

void Players::refuse(ConnId c, proto::RefusalCode why) {
  send(c, proto::Refusal{why, {}, 0});
}

Peer* Players::peer_of(PlayerId id) {
  Player* p = find(id);
  if (!p || !p->conn) return nullptr;
  Conn* c = conn(p->conn);
  return c ? c->peer : nullptr;
}

}  // namespace relay
