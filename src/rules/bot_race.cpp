#include "rules/bot_race.h"

namespace tavro {

BotRace::BotRace(int64_t route_id, int64_t seed, double time_limit)
    : _sim(Route::create(route_id, seed)), _bots(seed) {
  _sim.time_limit = time_limit;
}

void BotRace::step() {
  _sim.pilot_in = _bots.pilot_input(_sim, STEP);
  if (auto th = _bots.deliverer_throw(_sim, STEP)) _sim.throw_gift(th->from, th->to);
  _sim.step(STEP);
  if (on_event) {
    for (const SimEvent& e : _sim.events) on_event(e);
  }
  _sim.events.clear();
}

RaceResult BotRace::run() {
  while (!_sim.over) step();
  return _sim.result();
}

}  // namespace tavro
