#pragma once
// Runs a race again from its record: a new simulation of the record's route and seed, stepped at
// 1/60 s, with each step's pilot input and, before the step they came before, the recorded throws.
// The simulation is deterministic, so this is the race that was played: the same events at the
// same steps, the same result.
//
// A record that does not fit its race is a replay error: a throw the simulation refuses, an input
// the race would have written down otherwise (a steer while the sled takes none, a throw "from
// x, y" where x, y is the sled), a race that ends before the record does (padded) or a record
// that ends before the race (cut short). So one race has one record.
// The watch screen plays a record step by step (RecordPlayer); a verifier runs it to the end
// (replay_record).

#include <memory>
#include <string_view>
#include <vector>

#include "rules/race_record.h"
#include "rules/race_sim.h"
#include "rules/sim_event.h"

namespace tavro {

enum class ReplayError { None, ThrowRefused, NotAsTaken, EndsEarly, EndsLate };
std::string_view replay_error_name(ReplayError e);

class RecordPlayer {
 public:
  static constexpr double STEP = 1.0 / 60.0;
  explicit RecordPlayer(RaceRecord record);

  // One step of the record; false, doing nothing, once the record is played or has failed. The
  // step's events wait in sim().events for the caller to drain.
  bool step();
  // Whether every step has been played and the race is over with the last one.
  bool done() const { return _next >= _rec.pilot.size() || error != ReplayError::None; }
  int steps_played() const { return static_cast<int>(_next); }
  int step_count() const { return static_cast<int>(_rec.pilot.size()); }

  RaceSim& sim() { return *_sim; }
  const RaceSim& sim() const { return *_sim; }
  const RaceRecord& record() const { return _rec; }
  ReplayError error = ReplayError::None;

 private:
  void _throws_before(size_t step);

  RaceRecord _rec;
  std::unique_ptr<RaceSim> _sim;
  size_t _next = 0;
  size_t _throw = 0;
};

struct Replay {
  ReplayError error = ReplayError::None;
  RaceResult result;
  std::vector<SimEvent> events;  // every event in order, when asked for
  explicit operator bool() const { return error == ReplayError::None; }
};
Replay replay_record(const RaceRecord& record, bool keep_events = false);

}  // namespace tavro
