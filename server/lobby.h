#pragma once
// The relay's shared state behind one switchboard: connections, players, rooms and the ranking,
// and the handling of every message. The lobby itself only hands each message to the part whose
// job it is (`Dispatch`: one handler per kind of the catalogue) and holds the parts:
//
//   Players       who is connected, who is a player here, who is a partner served elsewhere
//   Identity      hello and rename; a player's grace while away; a player another instance took
//   RoomDesk      create, join, leave, swap, route, start: the rules of a room of two
//   Rooms         the rooms held here, written to the room store and shown to their members
//   RoomMirror    rooms of a shared store brought up to date from it
//   RaceTraffic   where race frames go: the partner's session, or the partner's instance
//   ReportDesk    reports and their replay, seeds, the ranking and watching ranked runs
//   StoredRecords what the room store keeps of players and rooms
//   InstanceLink  the messages between instances sharing the store
//
// With a room store, every change to a room or a player is written to it, so a relay started again
// on that store takes the rooms back (`restore`) and its players return with their tokens.
//
// The lobby is single-threaded code: the server calls it under one lock. Race traffic between two
// connected members does not pass through it: the lobby pairs their peers (`Pairing`) and ends
// the pairing before it announces any change to the room. The lobby never calls back into a
// peer's owner except through `Peer`'s calls, which only queue work.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "identity.h"
#include "instance_link.h"
#include "lobby_options.h"
#include "lobby_state.h"
#include "metrics.h"
#include "peer.h"
#include "players.h"
#include "protocol/messages.h"
#include "race_traffic.h"
#include "rank_store.h"
#include "report_desk.h"
#include "room_desk.h"
#include "room_mirror.h"
#include "room_store.h"
#include "rooms.h"
#include "stored_records.h"
#include "switchboard.h"
#include "verify.h"

namespace relay {

class Lobby : public Switchboard {
 public:
  Lobby(
      RankStore* store, LobbyOptions options,
      std::function<Clock::time_point()> now = [] { return Clock::now(); });

  // A new connection; its peer must stay valid until `detach`.
  ConnId attach(Peer* peer, const std::string& remote = {}) override;
  // The connection has ended; its player, if any, goes offline and keeps its place for a while.
  void detach(ConnId conn) override;
  // One text frame from a connection.
  void handle(ConnId conn, std::string_view frame) override;
  void relay(ConnId conn, std::shared_ptr<const std::string> frame) override;
  // Refuses a frame the session could not accept (binary, oversized) for the reason given.
  void refuse(ConnId conn, tavro::protocol::RefusalCode why) override;
  // Removes the players whose grace period has run out.
  void sweep();
  // Forgets every connection without telling anyone: the server is stopping.
  void shutdown();

  std::size_t room_count() const override { return _rooms.count(); }
  std::size_t connection_count() const override { return _players.connection_count(); }
  std::size_t player_count() const override { return _players.count(); }
  // Where rooms and players are written as they change; none by default (they live only here).
  void set_room_store(RoomStore* store) { _records.set_store(store); }
  // Takes back what the room store holds, as a relay restarted on it: every player offline, its
  // grace running from now, its room (and a race in it) as it was.
  void restore();
  // A message from another instance sharing the room store: race traffic for a player served
  // here, a room held here that changed there, a player that reconnected there.
  void on_instance_message(std::string_view message);
  // Where refusals and commits are counted; none by default.
  void set_metrics(Metrics* metrics) { _ctx.metrics = metrics; }

  // Where reported races are replayed (synchronously, on the caller's thread, by default).
  void set_verifier(Verifier v) { _reports.set_verifier(std::move(v)); }
  // Where ranked reports are committed (synchronously, where the replay ran, by default). The
  // callback runs wherever the commit ends; a report is acknowledged only after it.
  using RankCommit = ReportDesk::RankCommit;
  void set_committer(RankCommit c) { _reports.set_committer(std::move(c)); }
  using ReportCounts = ReportDesk::Counts;
  const ReportCounts& reports() const { return _reports.counts(); }
  std::size_t reports_ranked() const override { return _reports.counts().ranked; }
  std::size_t reports_refused() const override { return _reports.counts().refused; }

 private:
  class Dispatch;
  void _dispatch(ConnId c, std::string_view frame);
  // Race traffic of an unusual shape (see `is_relay_frame`).
  void _relay_message(Player& p, const tavro::protocol::Relay& m);
  // Reads again the rooms whose change made here in place (a race's end) lost to another
  // instance's: their members here hear the room as the store has it.
  void _read_stale();

  // The parts, each built on those above it.
  LobbyContext _ctx;
  StoredRecords _records;
  Players _players;
  InstanceLink _link;
  RaceTraffic _traffic;
  Rooms _rooms;
  RoomMirror _mirror;
  RoomDesk _room_desk;
  ReportDesk _reports;
  Identity _identity;
  // The store's count of the times it may have lost what this instance wrote, as last seen by
  // the sweep: each new one is written back.
  std::uint64_t _generation = 0;
};

}  // namespace relay
