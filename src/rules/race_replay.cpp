/*
 * Feeds a recorded race back into a new RaceSim and compares, throw by throw and step by step,
 * what the simulation writes into its own record with what it was given. Two cursors walk the
 * record, one over the pilot levels and one over the throws. The first mismatch sets error, which
 * ends playback.
 */
#include "rules/race_replay.h"

#include "rules/route.h"

namespace tavro {

std::string_view replay_error_name(ReplayError e) {
  switch (e) {
    case ReplayError::None:
      return "none";
    case ReplayError::ThrowRefused:
      return "a throw the race refuses";
    case ReplayError::NotAsTaken:
      return "an input the race would have written otherwise";
    case ReplayError::EndsEarly:
      return "the race ends before the record";
    case ReplayError::EndsLate:
      return "the record ends before the race";
  }
  return "?";
}

// _rec is declared before _sim, so the route is built from the moved-in copy, not the emptied
// parameter.
RecordPlayer::RecordPlayer(RaceRecord record)
    : _rec(std::move(record)),
      _sim(std::make_unique<RaceSim>(Route::create(_rec.route, _rec.seed))) {
  _sim->record.pilot.reserve(_rec.pilot.size());
  if (_rec.limit_ms > 0) _sim->time_limit = _rec.limit_ms / 1000.0;
}

// The cursor only moves forward: a throw listed out of step order stalls it and surfaces as
// ThrowRefused at the last step.
void RecordPlayer::_throws_before(size_t step) {
  for (; _throw < _rec.throws.size() && _rec.throws[_throw].step == static_cast<int>(step);
       ++_throw) {
    const RecordedThrow& th = _rec.throws[_throw];
    if (!_sim->throw_gift(th.at_sled ? _sim->pos : th.from, th.to, th.tl, th.fid)) {
      error = ReplayError::ThrowRefused;
      return;
    }
    if (!(_sim->record.throws.back() == th)) {
      error = ReplayError::NotAsTaken;
      return;
    }
  }
}

bool RecordPlayer::step() {
  if (done()) return false;
  if (_sim->over) {
    error = ReplayError::EndsEarly;
    return false;
  }
  _throws_before(_next);
  if (error != ReplayError::None) return false;
  _sim->pilot_in = RaceRecord::input(_rec.pilot[_next]);
  _sim->step(STEP);
  // A mismatch still counts the step and returns true, so the caller drains its events.
  if (!(_sim->record.pilot.back() == _rec.pilot[_next])) error = ReplayError::NotAsTaken;
  ++_next;
  if (_next == _rec.pilot.size() && error == ReplayError::None) {
    // Throws after the last step would come after the end, and the end must come with it.
    if (_throw < _rec.throws.size())
      error = ReplayError::ThrowRefused;
    else if (!_sim->over)
      error = ReplayError::EndsLate;
  }
  return true;
}

Replay replay_record(const RaceRecord& record, bool keep_events) {
  Replay out;
  RecordPlayer player(record);
  RaceSim& sim = player.sim();
  // An empty record is done at once with no error set, so it is failed here.
  if (record.pilot.empty()) out.error = ReplayError::EndsLate;
  while (player.step()) {
    if (keep_events) out.events.insert(out.events.end(), sim.events.begin(), sim.events.end());
    sim.events.clear();
  }
  if (out.error == ReplayError::None) out.error = player.error;
  out.result = sim.result();
  return out;
}

}  // namespace tavro
