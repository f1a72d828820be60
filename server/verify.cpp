/*
 * Judges a report by tests that run from cheap to costly, the replay last, and the first to fail
 * settles the verdict. Workers take jobs from one queue in order of arrival and run them outside
 * the lock. Verdicts travel back through `post`, either straight from the worker or after `keep`
 * has answered.
 */
#include "verify.h"

#include "protocol/limits.h"
#include "rules/race_record.h"
#include "rules/race_replay.h"

namespace relay {

static_assert(tavro::RaceRecord::MAX_TEXT <= tavro::protocol::RECORD_TEXT,
              "a report must have room for the longest record");

// The verdict starts as `Malformed`, so a failed decode or replay only has to fill in `why`.
Verdict verify_report(const VerifyJob& job) {
  Verdict v;
  const tavro::RecordDecode d = tavro::record_from_text(job.record);
  if (!d) {
    v.why = "record " + std::string(tavro::record_error_name(d.error));
    return v;
  }
  if (d.record.route != job.route || d.record.seed != job.seed) {
    v.kind = Verdict::Kind::OtherRace;
    v.why = "record of route " + std::to_string(d.record.route) + " seed " +
            std::to_string(d.record.seed);
    return v;
  }
  // One pilot entry lasts one step: if a step were 0.02 s, 1500 entries would make 30 s.
  const double race_s = static_cast<double>(d.record.pilot.size()) * tavro::RecordPlayer::STEP;
  if (job.played_for >= 0 && race_s > job.played_for) {
    v.kind = Verdict::Kind::TooSoon;
    v.why = "a race of " + std::to_string(race_s) + " s where " + std::to_string(job.played_for) +
            " s could be played";
    return v;
  }
  const tavro::Replay r = tavro::replay_record(d.record);
  if (!r) {
    v.why = "replay: " + std::string(tavro::replay_error_name(r.error));
    return v;
  }
  // Set before the comparison, so a `Mismatch` carries the replay's numbers and not the claimed
  // ones.
  v.score = r.result.score;
  v.stars = r.result.stars;
  if (v.score != job.score || v.stars != job.stars) {
    v.kind = Verdict::Kind::Mismatch;
    v.why = "claimed " + std::to_string(job.score) + "/" + std::to_string(job.stars) +
            ", replay gives " + std::to_string(v.score) + "/" + std::to_string(v.stars);
    return v;
  }
  v.kind = Verdict::Kind::Ranked;
  return v;
}

// `Kept::Failed` still gives `Ranked`, but with `kept` false; `Kept::Used` gives `Used` with
// `kept` true.
Verdict Verdict::committed(int score, int stars, Kept k) {
  Verdict v{k == Kept::Used ? Kind::Used : Kind::Ranked, score, stars, {}, k != Kept::Failed};
  if (k == Kept::Used) v.why = "its race was ranked before";
  return v;
}

void verify_and_keep(const VerifyJob& job, std::function<void(Verdict)> done) {
  Verdict v = verify_report(job);
  // Without a `keep`, a passing report is answered at once as `Ranked` with `kept` false.
  if (v.kind != Verdict::Kind::Ranked || !job.keep) return done(std::move(v));
  const int score = v.score, stars = v.stars;
  job.keep(score, stars, [score, stars, done = std::move(done)](Kept k) {
    done(Verdict::committed(score, stars, k));
  });
}

VerifyPool::VerifyPool(int threads, std::function<void(std::function<void()>)> post)
    : _post(std::move(post)) {
  for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { _work(); });
}

VerifyPool::~VerifyPool() {
  {
    // Setting `_stop` under the mutex keeps a worker from missing the wake-up between its test and
    // its sleep. Dropped jobs never call `done`; a running one is finished before `join` returns.
    std::lock_guard<std::mutex> lock(_m);
    _stop = true;
    _jobs.clear();
  }
  _cv.notify_all();
  for (auto& t : _threads) t.join();
}

void VerifyPool::submit(VerifyJob job, std::function<void(Verdict)> done) {
  {
    std::lock_guard<std::mutex> lock(_m);
    _jobs.emplace_back(std::move(job), std::move(done));
  }
  _cv.notify_one();
}

void VerifyPool::_work() {
  for (;;) {
    std::pair<VerifyJob, std::function<void(Verdict)>> next;
    {
      std::unique_lock<std::mutex> lock(_m);
      _cv.wait(lock, [this] { return _stop || !_jobs.empty(); });
      if (_stop) return;
      next = std::move(_jobs.front());
      _jobs.pop_front();
    }
    // The verdict reaches the lobby from the ranking's writer once a ranked report is committed,
    // from here otherwise.
    verify_and_keep(next.first, [post = _post, done = std::move(next.second)](Verdict v) {
      // `post` is the callback's own copy, because the ranking's writer may call it after the pool
      // has gone.
      post([done, v = std::move(v)]() mutable { done(std::move(v)); });
    });
  }
}

}  // namespace relay
