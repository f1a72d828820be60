#pragma once
// The race's private steps, for tests: one event's effects as if the simulation had produced it,
// and the state the server's messages would set.

#include "game/race.h"

namespace tavro {

class RaceProbe {
 public:
  static void fx(Race& r, const SimEvent& e) { r._fx(e); }
  static void set_partner_online(Race& r, bool on) { r._partner_online = on; }
  static void set_finished(Race& r) { r._finished = true; }
};

}  // namespace tavro
