#pragma once
// The ranking's desk: reports of finished races, the seeds they are raced on, the ranking's table
// and the records of ranked runs to watch.
//
// A local or solo race ("score") is ranked only on a seed handed out here to its player
// ("seed"), once, while the seed is fresh; an online race ("end") only from the pilot of the race
// its room started, on that race's seed, once. Each report is replayed (`Verifier`, off the
// lobby's thread by the server's choice) and the replay's numbers ranked (`RankCommit`); it is
// acknowledged only once committed, and a report sent again after a drop is acknowledged again
// without being ranked twice. A report the ranking could not store gives back what it used up
// (its seed, its room's race) and is asked to come again. Reports and watches are paced per
// player.

#include <functional>
#include <string>
#include <unordered_set>

#include "lobby_state.h"
#include "players.h"
#include "rank_store.h"
#include "rooms.h"
#include "verify.h"

namespace relay {

class ReportDesk {
 public:
  // Where ranked reports are committed. The callback runs wherever the commit ends; a report is
  // acknowledged only after it.
  using RankCommit = std::function<void(RankReport, std::function<void(Kept)>)>;
  struct Counts {
    std::size_t ranked = 0;
    std::size_t refused = 0;  // malformed, another race's, claims that are not the replay's
    std::size_t pending = 0;  // being replayed
  };

  ReportDesk(const LobbyContext& ctx, Players& players, Rooms& rooms, RankStore* store);

  void set_verifier(Verifier v) { _verify = std::move(v); }
  void set_committer(RankCommit c) { _commit = std::move(c); }
  const Counts& counts() const { return _counts; }

  // A null message is one of that kind whose fields did not decode.
  void score(ConnId c, Conn& conn, const tavro::protocol::ReportScore* m);
  void end(ConnId c, Player& p, const tavro::protocol::ReportEnd* m);
  void rank(ConnId c);
  void watch(ConnId c, Player& p, const tavro::protocol::AskRun* m);
  void give_seed(ConnId c, Player& p);

 private:
  // Whether `seed` was handed to `p` and is still good; it is used up either way.
  bool _take_seed(Player& p, int seed);
  // Replays a report and ranks the replay's result for `team`, or refuses it; a ranked report
  // with an id is acknowledged.
  // The verdict goes to the player's connection of the moment, which a drop may have replaced.
  // `give_back` runs when the ranking could not store the report, to undo what it used up (a
  // seed, the room's race) so that the same report can be ranked when it comes again.
  void _check(PlayerId player, VerifyJob job, std::string team, tavro::protocol::ReportMode mode,
              std::string id, std::function<void()> give_back);
  // A report refused for good: counted, logged and answered with its id.
  void _refuse_report(ConnId c, const std::string& id, const std::string& why,
                      tavro::protocol::RefusalCode code, Refusal reason);
  // A refusal of the report `id` (none: a report without one); `retry_s` 0 is for good.
  void _report_error(ConnId c, const std::string& id, tavro::protocol::RefusalCode code,
                     int retry_s = 0);
  // Acknowledges a report whose id was ranked already; false when it is new (or has no id). One
  // being replayed is not answered now: its verdict will be.
  bool _ranked_before(ConnId c, const std::string& id);
  bool _take_report(Player& p);
  // Seconds until `p` may report again, after `_take_report` said no.
  int _report_wait(const Player& p) const;

  const LobbyContext& _ctx;
  Players& _players;
  Rooms& _rooms;
  RankStore* _store;
  Verifier _verify = [](VerifyJob job, std::function<void(Verdict)> done) {
    verify_and_keep(job, std::move(done));
  };
  RankCommit _commit;
  Counts _counts;
  std::unordered_set<std::string> _replaying;  // ids of reports whose verdict is not in yet
};

}  // namespace relay
