#pragma once
// The relay's shared state: connections, players, rooms and the ranking, and the handling of
// every message. A connection becomes a player with "hello"; a player keeps its id and room while
// its connection is down, for a grace period, and a later "hello" with its token takes it back
// (closing any connection that still holds it), hearing first of a partner that left meanwhile.
// Rooms hold at most two members, one pilot and one
// deliverer; the creator owns the room until it leaves, then the other member does.
//
// With a room store, every change to a room or a player is written to it, so a relay started again
// on that store takes the rooms back (`restore`) and its players return with their tokens.
//
// The lobby itself is single-threaded code: the server calls it under one lock. Race traffic
// between two connected members does not pass through it: the lobby pairs their peers
// (`Pairing`) and ends the pairing before it announces any change to the room. The lobby never
// calls back into a peer's owner except through `Peer`'s calls, which only queue work.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lobby_options.h"
#include "metrics.h"
#include "peer.h"
#include "protocol/messages.h"
#include "rank_store.h"
#include "room_store.h"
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
  // Refuses a frame the session could not accept (binary, oversized) with the reason given.
  void refuse(ConnId conn, const std::string& why) override;
  // Removes the players whose grace period has run out.
  void sweep();
  // Forgets every connection without telling anyone: the server is stopping.
  void shutdown();

  std::size_t room_count() const override { return _rooms.size(); }
  std::size_t connection_count() const override { return _conns.size(); }
  std::size_t player_count() const override { return _players.size(); }
  // Where rooms and players are written as they change; none by default (they live only here).
  void set_room_store(RoomStore* store) { _room_store = store; }
  // Takes back what the room store holds, as a relay restarted on it: every player offline, its
  // grace running from now, its room (and a race in it) as it was.
  void restore();
  // A message from another instance sharing the room store: race traffic for a player served
  // here, a room held here that changed there, a player that reconnected there.
  void on_instance_message(std::string_view message);
  // Where refusals and commits are counted; none by default.
  void set_metrics(Metrics* metrics) { _metrics = metrics; }

  // Where reported races are replayed (synchronously, on the caller's thread, by default).
  void set_verifier(Verifier v) { _verify = std::move(v); }
  // Where ranked reports are committed (synchronously, where the replay ran, by default). The
  // callback runs wherever the commit ends; a report is acknowledged only after it.
  using RankCommit = std::function<void(RankReport, std::function<void(Kept)>)>;
  void set_committer(RankCommit c) { _commit = std::move(c); }
  struct ReportCounts {
    std::size_t ranked = 0;
    std::size_t refused = 0;  // malformed, another race's, claims that are not the replay's
    std::size_t pending = 0;  // being replayed
  };
  const ReportCounts& reports() const { return _reports; }
  std::size_t reports_ranked() const override { return _reports.ranked; }
  std::size_t reports_refused() const override { return _reports.refused; }

 private:
  // A budget that refills with time: `burst` at most, one more every `every`.
  struct Allowance {
    double credit = 0;
    Clock::time_point at{};
    bool take(Clock::time_point now, std::chrono::milliseconds every, int burst);
  };
  struct Conn {
    Peer* peer = nullptr;
    int player = 0;
    std::string address;  // empty when the origin is unknown or not capped
  };
  struct Player {
    int id = 0;
    std::string name;
    std::string token;       // empty for a player taken back from the store until it returns
    std::string token_hash;  // what the store keeps, and the key of `_by_token`
    ConnId conn = 0;         // 0 while offline
    std::string room;
    Clock::time_point offline_since{};
    std::string address;  // where it was created, counted against that address's cap
    // Results and watched records are paced per player, so reconnecting does not buy a fresh
    // allowance.
    Allowance reports;
    Allowance watches;
    // Its partner left while it was away: told on its return, so a race waiting for that
    // partner ends instead of waiting for ever.
    bool missed_partner_left = false;
    // Seeds handed out for local races and not yet reported, oldest first, with when they go.
    std::vector<std::pair<int, Clock::time_point>> seeds;
    // With a shared store: a partner served by another instance, kept here as the store last
    // said. `home` is that instance, `remote` the same while the player is connected there.
    bool stub = false;
    std::string home;
    std::string remote;
  };
  struct Member {
    int id = 0;
    tavro::protocol::Role role = tavro::protocol::Role::Pilot;
  };
  struct Room {
    std::string code;
    int owner = 0;
    int route = 0;
    std::vector<Member> members;
    bool racing = false;  // a race was started and its result not yet reported
    // What that race was started with: a swap or a route change during it changes neither who
    // reports it nor where it is ranked.
    int race_route = 0;
    int race_pilot = 0;
    int race_deliverer = 0;
    int race_seed = 0;    // the seed handed out with "start": the only one its report may carry
    std::string address;  // its creator's, counted against that address's cap
  };

  void _dispatch(ConnId c, std::string_view frame);
  // A null message is one of that kind whose fields did not decode.
  void _hello(ConnId c, Conn& conn, const tavro::protocol::Hello& m);
  void _create(ConnId c, Player& p);
  void _join(ConnId c, Player& p, const tavro::protocol::JoinRoom* m);
  void _swap(ConnId c, Player& p);
  void _route(ConnId c, Player& p, const tavro::protocol::ChooseRoute* m);
  void _name(ConnId c, Player& p, const tavro::protocol::Rename* m);
  void _start(ConnId c, Player& p);
  void _relay(Player& p, const tavro::protocol::Relay& m);
  void _relay_frame(Player& p, std::string_view frame);
  void _relay_shared(Player& p, const std::shared_ptr<const std::string>& frame);
  void _score(ConnId c, Conn& conn, const tavro::protocol::ReportScore* m);
  void _end(ConnId c, Player& p, const tavro::protocol::ReportEnd* m);
  void _rank(ConnId c);
  void _watch(ConnId c, Player& p, const tavro::protocol::AskRun* m);
  void _give_seed(ConnId c, Player& p);
  // Whether `seed` was handed to `p` and is still good; it is used up either way.
  bool _take_seed(Player& p, int seed);
  // Replays a report and ranks the replay's result for `team`, or refuses it; a ranked report
  // with an id is acknowledged.
  // The verdict goes to the player's connection of the moment, which a drop may have replaced.
  // `give_back` runs when the ranking could not store the report, to undo what it used up (a
  // seed, the room's race) so that the same report can be ranked when it comes again.
  void _check_report(int player, VerifyJob job, std::string team, tavro::protocol::ReportMode mode,
                     std::string id, std::function<void()> give_back);
  // A report refused for good: counted, logged and answered with its id.
  void _refuse_report(ConnId c, const std::string& id, const std::string& why, const char* msg,
                      Refusal reason);
  // A refusal of the report `id` (none: a report without one); `retry_s` 0 is for good.
  void _report_error(ConnId c, const std::string& id, const char* msg, int retry_s = 0);
  // Acknowledges a report whose id was ranked already; false when it is new (or has no id). One
  // being replayed is not answered now: its verdict will be.
  bool _ranked_before(ConnId c, const std::string& id);

  bool _take_report(Player& p);
  // Seconds until `p` may report again, after `_take_report` said no.
  int _report_wait(const Player& p) const;
  void _refused(Refusal why) {
    if (_metrics) _metrics->refused(why);
  }
  void _close_room(std::map<std::string, Room>::iterator it);
  // Pairs a room's two connected members, or ends their pairing; after the room's state is queued.
  void _pair(const Room& room);
  // Ends a room's pairing: before anyone hears of the change that ends it.
  void _unpair(const std::string& code);
  Peer* _peer_of(int player);
  void _leave_room(Player& p, bool tell_self);
  void _remove_player(int id);
  Room* _room_of(const Player& p);
  void _send(ConnId c, const tavro::protocol::ServerMessage& m);
  void _send_frame(ConnId c, std::shared_ptr<const std::string> frame);
  void _send_player(int id, const tavro::protocol::ServerMessage& m);
  void _error(ConnId c, const std::string& msg);
  void _broadcast_room(const Room& room);
  tavro::protocol::RoomUpdate _room_state(const Room& room) const;
  void _log(const std::string& line) const;
  // The store's copy of a player or a room, written after each change.
  // What the room store keeps of a player served here.
  StoredPlayer _record_of(const Player& p) const;
  void _save(const Player& p);
  void _save(const Room& r);
  // A record's owner, route and race (not its members) into the room.
  static void _take_settings(Room& room, const StoredRoom& r);

  // ---- with a store shared by several instances ----
  bool _shared() const { return _room_store && !_room_store->instance().empty(); }
  bool _online(const Player& p) const { return p.conn != 0 || !p.remote.empty(); }
  // Tells the instances serving the room's other members that it changed.
  void _sync(const Room& r);
  // Takes a player that another instance served, or that was lost with it, from the store;
  // `_by_token`'s end when the store does not know the token.
  std::unordered_map<std::string, int>::iterator _adopt(const std::string& hash);
  // The room from the store, made or brought up to date here; null when the store has none.
  Room* _load_room(const std::string& code);
  // Brings the copy here to the store's record; with `tell`, the members served here hear what
  // changed as if it had happened here (the room, a partner that left, a race that started).
  void _apply_room(Room& room, const StoredRoom& record, bool tell);
  // Forgets a room that no member served here is in any more (the store keeps it).
  void _evict_if_remote(std::string code);
  // Another instance took the player over: its connection here ends and it becomes a stub.
  void _let_go(int id);
  void _sweep_shared(Clock::time_point now);
  Clock::time_point _refreshed_at{};

  RoomStore* _room_store = nullptr;

  RankStore* _store;
  LobbyOptions _opt;
  std::function<Clock::time_point()> _now;
  ConnId _next_conn = 1;
  int _next_player = 1;
  std::unordered_map<ConnId, Conn> _conns;
  std::unordered_map<int, Player> _players;
  std::unordered_map<std::string, int> _by_token;  // by the token's hash
  std::map<std::string, Room> _rooms;
  // The rooms whose members hand race traffic to each other directly.
  std::unordered_map<std::string, std::shared_ptr<Pairing>> _pairings;
  Verifier _verify = [](VerifyJob job, std::function<void(Verdict)> done) {
    verify_and_keep(job, std::move(done));
  };
  RankCommit _commit;
  ReportCounts _reports;
  std::unordered_set<std::string> _replaying;  // ids of reports whose verdict is not in yet
  // Players and rooms per capped address.
  std::unordered_map<std::string, std::size_t> _players_at, _rooms_at;
  Metrics* _metrics = nullptr;
};

}  // namespace relay
