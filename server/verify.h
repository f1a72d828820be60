#pragma once
// The check of a reported race: the relay does not take a client's word for a score. It decodes
// the race's record, replays it with the rules the game races by and ranks what the replay gives;
// a report whose record does not decode, is for another route or seed than the report says,
// records a race longer than the time since its seed was handed out (or its race started), or
// whose claimed score and stars are not the replay's is refused. A replay that passes is kept by
// the ranking, which may still find its race ranked already (by another report of it).
//
// A replay takes a millisecond or two, too long to hold the lobby's lock (and an I/O thread) for,
// so the server runs them on workers of their own (VerifyPool) and hands each verdict back to the
// lobby under its lock; the lobby only sees `Verifier`, which tests may make synchronous.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/limits.h"
#include "rank_store.h"

namespace relay {

struct VerifyJob {
  int route = 0;
  tavro::protocol::Seed seed = 0;
  std::string record;  // base64 text
  int score = 0;       // claimed
  int stars = 0;
  // The longest race the record may be of, in seconds: the time from the seed's handing out (or
  // the race's start) to the report's arrival, and the lobby's allowance; negative when not known.
  double played_for = -1.0;
  // Keeps a ranked report with the replay's numbers: hands it to the ranking's writer, which
  // calls `then` once it is committed (or could not be), on the writer's thread.
  std::function<void(int score, int stars, std::function<void(Kept)> then)> keep;
};

struct Verdict {
  // TooSoon: the record is of a race longer than it had time for. Used: the ranking found the
  // race ranked already, by another report.
  enum class Kind { Ranked, Malformed, OtherRace, Mismatch, TooSoon, Used };
  Kind kind = Kind::Malformed;
  int score = 0;  // the replay's, when ranked
  int stars = 0;
  std::string why;  // for the log
  bool kept = false;
  // The verdict on a replay that passed, once the ranking has said what became of it.
  static Verdict committed(int score, int stars, Kept k);
};

// The replay and its verdict; `keep` is not called.
Verdict verify_report(const VerifyJob& job);
// The same, then `keep` for a ranked report; `done` hears the verdict once it is kept.
void verify_and_keep(const VerifyJob& job, std::function<void(Verdict)> done);

// Runs `job` somewhere and calls `done` with the verdict where the lobby may be used.
using Verifier = std::function<void(VerifyJob job, std::function<void(Verdict)> done)>;

// Worker threads for verification. `post` must run a function where the lobby may be used; pending
// jobs are dropped when the pool goes.
class VerifyPool {
 public:
  VerifyPool(int threads, std::function<void(std::function<void()>)> post);
  ~VerifyPool();
  VerifyPool(const VerifyPool&) = delete;
  VerifyPool& operator=(const VerifyPool&) = delete;

  void submit(VerifyJob job, std::function<void(Verdict)> done);

 private:
  void _work();

  std::function<void(std::function<void()>)> _post;
  std::mutex _m;
  std::condition_variable _cv;
  std::deque<std::pair<VerifyJob, std::function<void(Verdict)>>> _jobs;
  bool _stop = false;
  std::vector<std::thread> _threads;
};

}  // namespace relay
