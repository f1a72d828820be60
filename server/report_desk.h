#pragma once
// The ranking's desk: reports of finished races, the seeds they are raced on, the ranking's table
// and the records of ranked runs to watch.
//
// A local or solo race ("score") is ranked only on a seed handed out here to its player
// ("seed"), while the seed is fresh; an online race ("end") only from the pilot of the race its
// room started, on that race's seed. Seeds come from `SeedIssue` and are never handed out twice,
// and the ranking claims a race's seed in the transaction that ranks it, so every race is ranked
// once, whichever report (or copy of its record) brings it. Each report is replayed (`Verifier`,
// off the lobby's thread by the server's choice) and the replay's numbers ranked (`RankCommit`);
// it is acknowledged only once committed, and a report sent again after a drop is acknowledged
// again without being ranked twice.
//
// What a report uses up (its seed, its room's race) is used up only once its verdict is in: a
// ranked report after its commit, a refused one when refused; a report the ranking could not store
// leaves both as they were and is asked to come again. So a relay that dies while a report is in
// flight comes back with the seed still held or the race still open, and the report sent again
// after the restart is ranked then; one that dies after the commit has the race's claim in the
// ranking, and a report of that race is acknowledged (the same id) or refused (another's).
//
// A report that comes sooner after its seed's handing out (or its race's start) than the race
// it records could be played is refused. Reports, watches and seeds are paced per player, seeds
// also per address.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "lobby_state.h"
#include "players.h"
#include "rank_store.h"
#include "rooms.h"
#include "seed_issue.h"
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

  ReportDesk(const LobbyContext& ctx, Players& players, Rooms& rooms, RankStore* store,
             SeedIssue& seeds);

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
  // What became of a report, for what it used: `Retry` leaves it unused.
  enum class Settled { Ranked, Refused, Retry };
  // Replays a report and ranks the replay's result for `team`, or refuses it; a ranked report
  // with an id is acknowledged. The verdict goes to the player's connection of the moment, which
  // a drop may have replaced. `settle` runs with the verdict, before the answer, to use up what
  // the report used (a seed, the room's race) or leave it for the report to come again.
  void _check(PlayerId player, VerifyJob job, std::string team, tavro::protocol::ReportMode mode,
              std::string id, std::function<void(Settled)> settle);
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
  // Seconds until an allowance that said no has a whole one again.
  static int _wait(const Allowance& a, std::chrono::milliseconds every);
  // The seed `seed` of `p`'s, used: gone from its record.
  void _use_seed(int player, Seed seed);
  // The pace of seeds from one address, by the address; the addresses whose allowance has
  // grown whole again are forgotten now and then.
  Allowance& _address_seeds(const std::string& address);

  const LobbyContext& _ctx;
  Players& _players;
  Rooms& _rooms;
  RankStore* _store;
  SeedIssue& _seeds;
  Verifier _verify = [](VerifyJob job, std::function<void(Verdict)> done) {
    verify_and_keep(job, std::move(done));
  };
  RankCommit _commit;
  Counts _counts;
  std::unordered_set<std::string> _replaying;  // ids of reports whose verdict is not in yet
  std::unordered_set<Seed> _claiming;          // seeds (races) of the reports being replayed
  std::unordered_map<std::string, Allowance> _seeds_at;
};

}  // namespace relay
