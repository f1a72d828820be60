#include "lobby.h"

#include <algorithm>
#include <exception>

#include "protocol/codec.h"
#include "relay_frame.h"

namespace relay {

namespace proto = tavro::protocol;
using Code = proto::RefusalCode;

Lobby::Lobby(RankStore* store, LobbyOptions options, std::function<Clock::time_point()> now)
    : _ctx{options, std::move(now)},
      _records(_ctx),
      _players(_ctx),
      _link(_records, _players),
      _traffic(_ctx, _players, _link),
      _rooms(_ctx, _players, _records, _link, _traffic),
      _mirror(_ctx, _players, _rooms, _records, _link, _traffic),
      _room_desk(_ctx, _players, _rooms, _mirror, _records, _traffic),
      _reports(_ctx, _players, _rooms, store),
      _identity(_ctx, _players, _rooms, _mirror, _room_desk, _records, _link, _traffic) {}

Lobby::ConnId Lobby::attach(Peer* peer, const std::string& remote) {
  return _players.attach(peer, remote);
}

void Lobby::detach(ConnId c) {
  _identity.disconnect(c);
}

void Lobby::refuse(ConnId c, proto::RefusalCode why) {
  _players.refuse(c, why);
}

void Lobby::shutdown() {
  _traffic.end_all();
  _players.forget_connections();
}

void Lobby::sweep() {
  const auto now = _ctx.now();
  const bool up = _records.reachable();
  if (_records.shared()) {
    // Back after an outage, or on another server after a failover: what it may have lost of
    // this instance goes back first, so the other instances read it when they hear of it.
    if (up && _records.generation() != _generation) {
      _generation = _records.generation();
      _ctx.log("the room store is back: writing back " + std::to_string(_players.served().size()) +
               " players and " + std::to_string(_rooms.count()) + " rooms");
      _mirror.store_back();
    }
    _mirror.sweep(now);
    if (up) _records.keep_fresh(now, _players.served());
  }
  // Nobody times out while the store cannot hear of it: the grace runs on once it is back.
  if (up) _identity.expire(now);
  _read_stale();
}

void Lobby::restore() {
  if (!_records.kept()) return;
  StoredLobby stored = _records.load_all();
  _identity.restore(stored.players);
  for (const StoredRoom& sr : stored.rooms) {
    Room room;
    room.code = sr.code;
    StoredRecords::take_settings(room, sr);
    // Only members that came back as players of this room: the two records were written one
    // after the other, and the process may have died between them.
    for (const StoredMember& m : sr.members) {
      const Player* p = _players.find(m.id);
      if (p && p->room == sr.code) room.members.push_back({m.id, m.role});
    }
    if (room.members.empty()) {
      _records.drop_room(sr.code, sr.version);
      continue;
    }
    if (std::none_of(room.members.begin(), room.members.end(),
                     [&](const Member& m) { return m.id == room.owner; }))
      room.owner = room.members.front().id;
    _rooms.open(std::move(room));
  }
  for (auto& [id, p] : _players.served()) {
    if (!p.room.empty() && !_rooms.find(p.room)) {
      p.room.clear();
      _rooms.save(p);
    }
  }
  _ctx.log("restored " + std::to_string(_players.served().size()) + " players and " +
           std::to_string(_rooms.count()) + " rooms from the store");
}

void Lobby::on_instance_message(std::string_view message) {
  const auto in = _link.read(message);
  if (!in) return;
  struct Receive {
    Lobby& l;
    void operator()(const RoomChanged& m) { l._mirror.changed(m.code); }
    void operator()(const TakenOver& m) { l._identity.let_go(m.id); }
    void operator()(const FrameFor& m) { l._traffic.deliver(m.id, m.frame); }
  };
  static_assert(proto::handles_every_kind<Receive, InstanceMessage>,
                "every kind an instance may send needs its handler here");
  std::visit(Receive{*this}, *in);
  _read_stale();
}

void Lobby::relay(ConnId c, std::shared_ptr<const std::string> frame) {
  if (!_players.conn(c)) return;
  Player* p = _players.player_of(c);
  if (!p) return _players.refuse(c, Code::NoHello);
  _traffic.forward(*p, _rooms.of(*p), frame);
}

void Lobby::_relay_message(Player& p, const proto::Relay& m) {
  // Frames of the usual shape never get here (see `is_relay_frame`); this one carries extra keys
  // or "d" is not an object. Only a payload the game can read goes on (an object of some kind
  // "k"), in a frame of our own: anything else would only cost the partner a decode.
  if (!proto::is_race_payload(m.d)) return;
  _traffic.forward(p, _rooms.of(p),
                   std::make_shared<const std::string>(proto::encode(proto::ServerMessage{m})));
}

// ---- dispatch ----

// Hands one decoded message to the part whose job it is: one handler per kind of the catalogue,
// and no catch-all, so a kind added to `ClientMessage` without a handler here does not compile.
// A known kind whose fields did not decode (`ok` false) still goes to its handler, which refuses
// it with its own reason once the checks that come first (identity, room, ownership) have passed.
class Lobby::Dispatch {
 public:
  Dispatch(Lobby& lobby, ConnId c, Conn& conn, bool ok) : _l(lobby), _c(c), _conn(conn), _ok(ok) {}

  // These need no identity (or check it themselves).
  void operator()(const proto::Ping& m) {
    _ok ? _l._players.send(_c, proto::Pong{m.c}) : _l._players.refuse(_c, Code::BadMessage);
  }
  void operator()(const proto::Hello& m) {
    _ok ? _l._identity.hello(_c, _conn, m) : _l._players.refuse(_c, Code::BadMessage);
  }
  void operator()(const proto::AskRanking&) { _l._reports.rank(_c); }
  void operator()(const proto::ReportScore& m) { _l._reports.score(_c, _conn, _given(m)); }

  // These speak for a player.
  void operator()(const proto::Relay& m) {
    // Race traffic is never answered: an error per frame would flood.
    if (Player* p = _player(); p && _ok) _l._relay_message(*p, m);
  }
  void operator()(const proto::Leave&) {
    if (Player* p = _player()) _l._room_desk.leave(*p, true);
  }
  void operator()(const proto::CreateRoom&) {
    if (Player* p = _player()) _l._room_desk.create(_c, *p);
  }
  void operator()(const proto::JoinRoom& m) {
    if (Player* p = _player()) _l._room_desk.join(_c, *p, _given(m));
  }
  void operator()(const proto::Rename& m) {
    if (Player* p = _player()) _l._identity.rename(_c, *p, _given(m));
  }
  void operator()(const proto::SwapRoles&) {
    if (Player* p = _player()) _l._room_desk.swap(_c, *p);
  }
  void operator()(const proto::ChooseRoute& m) {
    if (Player* p = _player()) _l._room_desk.route(_c, *p, _given(m));
  }
  void operator()(const proto::StartRace&) {
    if (Player* p = _player()) _l._room_desk.start(_c, *p);
  }
  void operator()(const proto::AskSeed&) {
    if (Player* p = _player()) _l._reports.give_seed(_c, *p);
  }
  void operator()(const proto::AskRun& m) {
    if (Player* p = _player()) _l._reports.watch(_c, *p, _given(m));
  }
  void operator()(const proto::ReportEnd& m) {
    if (Player* p = _player()) _l._reports.end(_c, *p, _given(m));
  }

 private:
  // The connection's player; none (and the sender told so) before its hello, or once another
  // connection took the player over.
  Player* _player() {
    Player* p = _l._players.player_of(_c);
    if (!p) _l._players.refuse(_c, Code::NoHello);
    return p;
  }
  // The message, or null when its fields did not decode.
  template <class M>
  const M* _given(const M& m) const {
    return _ok ? &m : nullptr;
  }

  Lobby& _l;
  ConnId _c;
  Conn& _conn;
  bool _ok;
};

void Lobby::handle(ConnId c, std::string_view frame) {
  // The boundary for library exceptions: a frame that trips one is refused like any bad frame.
  try {
    _dispatch(c, frame);
  } catch (const std::exception& e) {
    _ctx.log(std::string("frame refused on connection ") + std::to_string(c) + ": " + e.what());
    _players.refuse(c, Code::BadMessage);
  }
  _read_stale();
}

void Lobby::_read_stale() {
  for (const std::string& code : _rooms.take_stale()) _mirror.changed(code);
}

void Lobby::_dispatch(ConnId c, std::string_view frame) {
  Conn* conn = _players.conn(c);
  if (!conn) return;
  if (is_relay_frame(frame)) {
    Player* p = _players.player_of(c);
    if (!p) return _players.refuse(c, Code::NoHello);
    return _traffic.forward(*p, _rooms.of(*p), std::make_shared<const std::string>(frame));
  }
  const proto::ClientFrame in = proto::decode_client(frame);
  if (in.fault == proto::Fault::Malformed) return _players.refuse(c, Code::BadMessage);
  if (in.fault == proto::Fault::UnknownKind) return _players.refuse(c, Code::UnknownKind);
  static_assert(proto::handles_every_kind<Dispatch, proto::ClientMessage>,
                "every kind a client may send needs its handler in Lobby::Dispatch");
  std::visit(Dispatch(*this, c, *conn, in.ok()), in.message);
}

}  // namespace relay
