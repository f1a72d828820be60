#pragma once
// Who the lobby knows and how to reach them: the connections open here, the players served here
// (found by id, or by their token's hash when they say hello again) and, with a shared store, the
// partners served by other instances that rooms here hold (`RemoteMember`). An id names one or
// the other, never both. It also queues every message the lobby sends: to a connection, or to a
// player's connection of the moment (nothing while the player is away).
//
// It keeps the records and their indexes consistent and decides nothing: who becomes a player,
// and when one ends, is `Identity`'s to say.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "lobby_state.h"
#include "peer.h"

namespace relay {

class Players {
 public:
  explicit Players(const LobbyContext& ctx) : _ctx(ctx) {}

  // ---- connections ----
  ConnId attach(Peer* peer, const std::string& remote);
  // Null once the connection has been detached.
  Conn* conn(ConnId c);
  void detach(ConnId c);
  // Every connection forgotten and every player offline: the server is stopping.
  void forget_connections();
  std::size_t connection_count() const { return _conns.size(); }

  // ---- players served here ----
  Player* find(int id);
  Player* by_token(const std::string& hash);
  // Takes `p` in under its id and token hash, counted against its address. A player already
  // under that id stays as it is.
  Player& add(Player p);
  // Forgets the player with its token and its place in its address's count.
  void remove(int id);
  const std::unordered_map<int, Player>& served() const { return _players; }
  std::unordered_map<int, Player>& served() { return _players; }
  // Players created from `address` reached `cap` (the first one is always let in).
  bool address_full(const std::string& address, std::size_t cap) const {
    return _at.reached(address, cap);
  }
  // The id for a new player: the one offered (the shared store's) unless it is 0 or taken.
  int new_id(int offered);
  // Ids handed out from here on come after `id`, which a player taken back holds.
  void ids_after(int id) { _next_player = std::max(_next_player, id + 1); }

  // ---- partners served by other instances ----
  RemoteMember* remote(int id);
  // The partner `id`, made here if it was not known.
  RemoteMember& remote_slot(int id) { return _remotes[id]; }
  void forget_remote(int id) { _remotes.erase(id); }
  std::unordered_map<int, RemoteMember>& remotes() { return _remotes; }

  // ---- either ----
  bool known(int id) const { return _players.count(id) || _remotes.count(id); }
  // Players of both kinds: what the player cap counts.
  std::size_t count() const { return _players.size() + _remotes.size(); }
  // The name a room shows of member `id`; null when neither kind knows it.
  const std::string* name_of(int id);
  // Connected, here or on its own instance.
  bool online(int id);

  // ---- sending ----
  void send(ConnId c, const tavro::protocol::ServerMessage& m);
  void send_frame(ConnId c, std::shared_ptr<const std::string> frame);
  // To the player's connection, if it has one now.
  void send_player(int id, const tavro::protocol::ServerMessage& m);
  void refuse(ConnId c, tavro::protocol::RefusalCode why);
  // The peer of the player's connection, if it has one now.
  Peer* peer_of(int id);

 private:
  const LobbyContext& _ctx;
  ConnId _next_conn = 1;
  int _next_player = 1;
  std::unordered_map<ConnId, Conn> _conns;
  std::unordered_map<int, Player> _players;
  std::unordered_map<std::string, int> _by_token;  // by the token's hash
  std::unordered_map<int, RemoteMember> _remotes;
  AddressCounts _at;
};

}  // namespace relay
