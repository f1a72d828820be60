#include "race_traffic.h"

namespace relay {

bool RaceTraffic::_remote_online(const Room& room, std::size_t i) {
  if (room.members.size() <= i) return false;
  const RemoteMember* r = _players.remote(room.members[i].id);
  return r && !r->remote.empty();
}

void RaceTraffic::pair(const Room& room) {
  Peer* a = room.members.size() > 0 ? _players.peer_of(room.members[0].id) : nullptr;
  Peer* b = room.members.size() > 1 ? _players.peer_of(room.members[1].id) : nullptr;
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
  // A partner served by another instance is reached only through the lobby (and the instance
  // link), so the traffic of the one here goes to the lobby; with nobody to reach it stops at its
  // session.
  if (a) a->link(nullptr, !_remote_online(room, 1));
  if (b) b->link(nullptr, !_remote_online(room, 0));
}

void RaceTraffic::unpair(const std::string& code) {
  auto it = _pairings.find(code);
  if (it == _pairings.end()) return;
  it->second->end();
  _pairings.erase(it);
}

void RaceTraffic::end_all() {
  for (auto& [code, pairing] : _pairings) pairing->end();
  _pairings.clear();
}

void RaceTraffic::forward(const Player& from, const Room* room,
                          const std::shared_ptr<const std::string>& frame) {
  if (!room) return;
  for (const Member& mem : room->members) {
    if (mem.id == from.id) continue;
    if (const RemoteMember* r = _players.remote(mem.id)) {
      // Served by another instance: the frame goes on through the store's messages.
      if (!r->remote.empty()) {
        _link.forward(r->remote, mem.id, *frame);
        if (_ctx.metrics) _ctx.metrics->crossed();
      }
      continue;
    }
    if (Peer* peer = _players.peer_of(mem.id)) peer->relay(frame);
  }
}

void RaceTraffic::deliver(PlayerId id, std::string_view frame) {
  if (Peer* peer = _players.peer_of(id)) peer->relay(std::make_shared<const std::string>(frame));
}

}  // namespace relay
