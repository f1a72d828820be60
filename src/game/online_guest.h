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
// PENDING_LIFE (counted in `unanswered`). While pending, a throw counts as a spent gift. The
// throws still pending go again on `send_again` (the link is back: they may have died with the
// old one), and wait PENDING_LIFE again from the first snapshot after; of the answers that then
// come twice, the first settles the throw.
//
// Snapshots are acknowledged as they arrive, every ACK_EVERY ("ack": the snapshot's time in steps
// and how long this side's frame may have kept it waiting), so the host can tell a queue on the
// link from a stalled frame; once the race's end is in, every acknowledgement says so ("end"),
// and the end coming again is acknowledged at once.
//
// A predicted gift that lands on a chimney free on this view marks its house delivered at once,
// provisionally: the host's verdict on that flight confirms it ("deliver") or takes it back
// (anything else), and without a verdict within VERDICT_WAIT it is taken back too. The players
// see the house done when the gift lands, not a round trip later.

#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "rules/race_sim.h"
#include "rules/sim_event.h"
#include "rules/sim_records.h"

namespace tavro {

class OnlineGuest {
 public:
  static constexpr double DELAY = 0.1;
  static constexpr std::size_t MAX_SNAPS = 30;
  // Snapshots this much older than the newest are dropped on arrival of the newest: after a
  // stall the view jumps to the present instead of replaying the past.
  static constexpr double STALE = 0.5;
  static constexpr double PENDING_LIFE = 3.0;
  static constexpr int FIRST_FID = 100000;
  // How often the newest snapshot's time goes back to the host, which paces its stream by it.
  static constexpr double ACK_EVERY = 0.5;
  // A snapshot this much older than the newest is of a race the host began again.
  static constexpr double STARTED_AGAIN = 2.0;
  static constexpr double VERDICT_WAIT = 2.0;
  // The host never has more than a handful of gifts or snowballs in the air; a stream that claims
  // more is not drawn.
  static constexpr std::size_t MAX_AIR = 64;
  // The host's events applied in one frame, and waiting at most: a flood is spread over frames
  // (the newest snapshot still applies at once) and what does not fit in the queue is dropped
  // and counted, so the mirror's work per frame stays bounded whatever arrives.
  static constexpr int EVENTS_PER_FRAME = 64;
  static constexpr std::size_t MAX_WAITING = 512;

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
  // Sends again every throw still pending: the link it went out on may have died with it. The
  // host answers a throw it has seen with its first answer, and this side takes one answer.
  void send_again();

  // Gifts in hand as this device sees them: the host's count less the throws still pending.
  int gifts_shown() const;
  bool has_snapshot() const { return !_snaps.empty(); }
  double render_t() const { return _render_t; }
  // How old the view shown is against the newest snapshot that arrived, counting the time since
  // it arrived; -1 before the first.
  double view_age() const;
  // The same without the time since the newest arrived: how far behind what it holds it shows.
  double view_lag() const;
  const std::deque<SimSnapshot>& snaps() const { return _snaps; }
  const std::map<int, double>& pending() const { return _pending; }
  // Houses shown delivered ahead of the host's verdict: flight id to house id.
  std::map<int, int> provisional() const;
  int dropped_events() const { return _dropped; }
  // Own throws forgotten unanswered.
  int unanswered() const { return _unanswered; }
  // The host said its link is slow (its newest payload).
  bool slow_link() const { return _slow; }
  // The host's race began again from its start (its app was started again mid-race).
  bool started_again() const { return _started_again; }

 private:
  void _apply(const SimEvent& e);
  void _ack(double t);
  void _apply_waiting();
  void _judge_landings();
  void _take_back(int fid);

  RaceSim& _sim;
  Sender _relay;
  std::deque<SimSnapshot> _snaps;
  // The last snapshot decoded: what a short one from the host is written against.
  std::optional<SimSnapshot> _base;
  double _render_t = -1.0;
  double _since_newest = 0.0;
  double _ack_t = 0.0;
  double _frame_dt = 0.0;  // of the last mirror frame: how long a payload may have waited
  bool _slow = false;
  bool _started_again = false;
  std::map<int, double> _pending;
  std::map<int, nlohmann::json> _sent_throws;  // of the pending throws, the payload each went as
  std::set<int> _settled;                      // own throws answered
  // After `send_again`: waiting for the next snapshot, whose frame starts the pending throws'
  // time anew.
  enum class Restamp { No, Waiting, Due };
  Restamp _restamp = Restamp::No;
  struct Landed {
    int house = 0;
    double at = 0.0;
  };
  std::map<int, Landed> _provisional;
  std::set<int> _judged;
  int _my_fid = FIRST_FID;
  double _last_local_throw = -9.0;
  int _dropped = 0;
  int _unanswered = 0;
  std::deque<SimEvent> _waiting;
  int _budget = EVENTS_PER_FRAME;  // events still to apply in this frame
};

}  // namespace tavro
