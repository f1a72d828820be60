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
  Player* find(PlayerId id);
  Player* by_token(const std::string& hash);
  // The player connection `c` said hello as, while that connection is still the player's own;
  // null before the hello, and once another connection has taken the player over.
  Player* player_of(ConnId c);
  // Takes `p` in under its id and token hash, counted against its address. The id must be
  // known neither as a player nor as a partner (`known`): one id is one player.
  Player& add(Player p);
  // Forgets the player with its token and its place in its address's count.
  void remove(PlayerId id);
  const std::unordered_map<PlayerId, Player>& served() const { return _players; }
  std::unordered_map<PlayerId, Player>& served() { return _players; }
  // Players created from `address` reached `cap` (the first one is always let in).
  bool address_full(const std::string& address, std::size_t cap) const {
    return _at.reached(address, cap);
  }

  // ---- partners served by other instances ----
  RemoteMember* remote(PlayerId id);
  // The partner `id`, made here if it was not known.
  RemoteMember& remote_slot(PlayerId id) { return _remotes[id]; }
  void forget_remote(PlayerId id) { _remotes.erase(id); }
  std::unordered_map<PlayerId, RemoteMember>& remotes() { return _remotes; }

  // ---- either ----
  bool known(PlayerId id) const { return _players.count(id) || _remotes.count(id); }
  // Players of both kinds: what the player cap counts.
  std::size_t count() const { return _players.size() + _remotes.size(); }
  // The name a room shows of member `id`; null when neither kind knows it.
  const std::string* name_of(PlayerId id);
  // Connected, here or on its own instance.
  bool online(PlayerId id);

  // ---- sending ----
  void send(ConnId c, const tavro::protocol::ServerMessage& m);
  void send_frame(ConnId c, std::shared_ptr<const std::string> frame);
  // To the player's connection, if it has one now.
  void send_player(PlayerId id, const tavro::protocol::ServerMessage& m);
  void refuse(ConnId c, tavro::protocol::RefusalCode why);
  // The peer of the player's connection, if it has one now.
  Peer* peer_of(PlayerId id);

 private:
  const LobbyContext& _ctx;
  ConnId _next_conn = 1;
  std::unordered_map<ConnId, Conn> _conns;
  std::unordered_map<PlayerId, Player> _players;
  std::unordered_map<std::string, PlayerId> _by_token;  // by the token's hash
  std::unordered_map<PlayerId, RemoteMember> _remotes;
  AddressCounts _at;
};

}  // namespace relay
