#pragma once
// Where a room's race traffic goes. While both members are connected here their sessions hand it
// to each other through a `Pairing` and it never reaches the lobby; otherwise the lobby forwards
// what a member sends (`forward`): to a partner connected here, or, through the instance link, to
// the instance serving a remote partner. A pairing is ended before anyone hears of the change
// that ends it, and made only after the room's state went out to both (`Rooms::broadcast`).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "instance_link.h"
#include "lobby_state.h"
#include "peer.h"
#include "players.h"

namespace relay {

class RaceTraffic {
 public:
  RaceTraffic(const LobbyContext& ctx, Players& players, InstanceLink& link)
      : _ctx(ctx), _players(players), _link(link) {}

  // Pairs a room's two connected members, or ends their pairing; after the room's state is
  // queued.
  void pair(const Room& room);
  // Ends a room's pairing: before anyone hears of the change that ends it.
  void unpair(const std::string& code);
  // Every pairing ended: the server is stopping.
  void end_all();

  // A frame from `from` for the other members of its room (none: nowhere).
  void forward(const Player& from, const Room* room,
               const std::shared_ptr<const std::string>& frame);
  // A frame another instance forwarded for player `id`, served here.
  void deliver(PlayerId id, std::string_view frame);

 private:
  // Whether member `i` of the room is served by another instance and connected there.
  bool _remote_online(const Room& room, std::size_t i);

  const LobbyContext& _ctx;
  Players& _players;
  InstanceLink& _link;
  // The rooms whose members hand race traffic to each other directly.
  std::unordered_map<std::string, std::shared_ptr<Pairing>> _pairings;
};

}  // namespace relay
