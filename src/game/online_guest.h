#pragma once
// The deliverer's side of an online race. Its simulation is a mirror that is never stepped: the
// host's snapshots are kept (at most MAX_SNAPS) and shown DELAY behind the newest one,
// interpolated between the pair that brackets the render clock and never extrapolated past the
// newest; the host's events are replayed in order on the mirror and left in its event queue, for
// the race to drain into its effects as the host's race drains its own.
//
// The render clock runs with real time; past `lt - 0.02` it is pulled halfway back each frame
// (so without payloads the sled stands still instead of running ahead), and more than 0.4 s
// behind it jumps to DELAY behind.
//
// The guest's own throws are shown at once as predicted flights and sent to the host, which
// decides them: its "throw" event with the same id confirms one (the prediction keeps being
// drawn), a "nogift" refuses it (the gift vanishes), and an unanswered one is forgotten after
// PENDING_LIFE. While pending, a throw counts as a spent gift.

#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "rules/race_sim.h"
#include "rules/sim_event.h"
#include "rules/sim_records.h"

namespace tavro {

class OnlineGuest {
 public:
  static constexpr double DELAY = 0.1;
  static constexpr std::size_t MAX_SNAPS = 30;
  static constexpr double PENDING_LIFE = 3.0;
  static constexpr int FIRST_FID = 100000;
  // The host never has more than a handful of gifts or snowballs in the air; a stream that claims
  // more is not drawn.
  static constexpr std::size_t MAX_AIR = 64;

  using Sender = std::function<void(const nlohmann::json&)>;

  // `sim` (the mirror) must outlive the guest; `relay` carries a payload to the host.
  OnlineGuest(RaceSim& sim, Sender relay);

  // A race payload from the partner ("d" of an "r" message); only "s" means anything here.
  // Handled at once, also during the countdown.
  void on_payload(const nlohmann::json& d);
  // The mirror frame: moves the render clock by dt and writes the interpolated sled into the
  // mirror. False, changing nothing, while no snapshot has arrived.
  bool frame(double dt);
  // A throw released from `from` towards `to` (the race has clamped the range). False when
  // refused here (nothing sent); the race then plays the refusal.
  bool predict_throw(Vec2 from, Vec2 to);

  // Gifts in hand as this device sees them: the host's count less the throws still pending.
  int gifts_shown() const;
  bool has_snapshot() const { return !_snaps.empty(); }
  double render_t() const { return _render_t; }
  const std::deque<SimSnapshot>& snaps() const { return _snaps; }
  const std::map<int, double>& pending() const { return _pending; }
  int dropped_events() const { return _dropped; }

 private:
  void _apply(const SimEvent& e);

  RaceSim& _sim;
  Sender _relay;
  std::deque<SimSnapshot> _snaps;
  double _render_t = -1.0;
  std::map<int, double> _pending;
  int _my_fid = FIRST_FID;
  double _last_local_throw = -9.0;
  int _dropped = 0;
};

}  // namespace tavro
