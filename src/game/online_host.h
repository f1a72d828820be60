#pragma once
// The pilot's side of an online race. The pilot's device alone runs the simulation; this object
// streams it to the partner and makes the partner's throws.
//
// Every event the race drains goes through `queue`, and `frame` (the last thing of every
// simulation frame, also while waiting for the partner and after the end) sends one "s" payload
// every SNAP_EVERY on a schedule of its own (a frame that comes late does not push the next send
// back: 20 a second however the frames fall), or early once half a period has passed when events
// are waiting. `send_now` sends one at once (the end of the race).
//
// The guest acknowledges the newest snapshot it has every ACK_EVERY ("ack" with its time in
// steps, and how long its frame kept the snapshot waiting). From how long each took there and
// back, less what either side's frames held it, against the quickest of the last while, the host
// knows when the stream is queueing (three trips in a row late, so jitter alone is none, and a
// stalled frame on either side is no queue) on a link that cannot carry it: it then sends
// snapshots less often (halving the rate, a step at a time, down to one in eight) while events
// still go out at once, and marks its payloads "sl" so the guest shows the sign too. What the
// link carried while it queued, when that was less than was sent, is its capacity: the rate goes
// back up, once the round trips are quick again, only when the rate above would fit in it (or
// once that measure is old), so a link slower than the stream is not probed again and again.
// The rate stays as it is after the end.
//
// The end of the race goes again now and then (longer between each time) until the guest says it
// has it (its acknowledgements carry "end").
//
// A "th" from the guest is made on the host's simulation, which alone decides it; its events wait
// in the simulation for the owner's next drain (which queues them here), and a refusal goes back
// as a "nogift" event. The guest's word is not trusted: a throw that does not decode is
// dropped, one from farther than FROM_SLACK from the sled is thrown from the sled, and throws
// beyond a small budget per second are dropped unanswered, so a flood can neither throw faster
// than the rules allow nor fill the outgoing queue with refusals. A throw the guest sends again
// (its link came back before the answer) is not thrown twice: the answer it got goes again.

#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "game/online_payload.h"
#include "rules/race_sim.h"
#include "rules/sim_event.h"

namespace tavro {

class OnlineHost {
 public:
  static constexpr double SNAP_EVERY = 0.05;
  static constexpr long long SNAP_US = 50000;
  static constexpr long long SNAP_SLACK_US = 4000;
  // Every this many payloads the snapshot goes whole, so a guest that missed some (a drop) has
  // all of it again within a second.
  static constexpr int FULL_EVERY = 20;
  static constexpr double END_AGAIN = 1.0;  // the first repeat; each next one waits twice as long
  static constexpr double FROM_SLACK = 260.0;
  // An honest guest throws at most about three times a second (the cool-down).
  static constexpr double THROW_BUDGET = 5.0;
  // The guest's throws whose answer is remembered, to give it again for a throw sent again.
  static constexpr std::size_t ANSWERS_KEPT = 64;
  static constexpr double THROW_REFILL = 4.0;  // per second
  // Round trips this much longer than the quickest mean a queue on the way.
  static constexpr double QUEUED = 0.4;
  static constexpr double CLEAR = 0.12;
  static constexpr int MAX_SLOW = 3;  // one snapshot in 2^3
  // The rate above goes up only when it would take this much of the link's capacity at most,
  // and a capacity measured this long ago is forgotten (the link may have become faster).
  static constexpr double HEADROOM = 0.8;
  static constexpr double CAPACITY_FORGET = 45.0;
  // A guest's word on how long its frame held a snapshot, in milliseconds, is taken up to this.
  static constexpr long long MAX_HELD_MS = 2000;
  // The link's capacity is measured over this many spans between acknowledgements.
  static constexpr std::size_t DELIVERED_OVER = 2;
  // Delivering less than this share of what is sent, a queueing link is full.
  static constexpr double CARRIED_SHORT = 0.95;
  static constexpr double SENDS_KEPT = 6.0;  // seconds of sends remembered

  using Sender = std::function<void(const nlohmann::json&)>;

  // `sim` must outlive the host; `relay` carries a race payload to the partner (Net::relay).
  OnlineHost(RaceSim& sim, Sender relay);

  // One drained event, for the next payload.
  void queue(const SimEvent& e);
  // The end of a simulation frame of dt seconds: sends when due.
  void frame(double dt);
  // Sends a payload now with everything queued.
  void send_now();
  // A race payload from the partner ("d" of an "r" message); only "th" means anything here.
  void on_payload(const nlohmann::json& d);

  // How many halvings of the snapshot rate the link calls for now; 0 on a good link.
  int slow_level() const { return _slow; }
  // The bytes a second the link carried the last time it queued; 0 while none is known.
  double capacity() const { return _capacity; }
  bool end_heard() const { return _end_heard; }
  // For the figures of a race: payloads sent before the end, and how often the rate changed.
  int sent_in_race() const { return _sent_in_race; }
  int rate_changes() const { return _rate_changes; }
  double snap_t() const { return static_cast<double>(_snap_us) * 1e-6; }
  const nlohmann::json& out_events() const { return _out_events; }

 private:
  void _on_throw(const ThrowPayload& th);
  void _on_ack(const AckPayload& ack);
  void _send(bool on_schedule);
  // Bytes a second: sent by this side since `since` (within the last SENDS_KEPT), and delivered
  // (acknowledged) over the last few acknowledgements.
  double _send_rate(double since) const;
  double _delivered_rate() const;

  RaceSim& _sim;
  Sender _relay;
  // Time to the next regular send, in whole microseconds: frame times summed as floats drift
  // (three 1/60 s frames leave 0.05 s a hair short), and the send would wait a fourth frame.
  long long _snap_us = 0;
  long long _since_us = 0;  // since the last send
  bool _sending = false;    // the first payload has gone: the schedule runs from it
  nlohmann::json _out_events = nlohmann::json::array();
  double _budget = THROW_BUDGET;
  SimSnapshot _sent;  // the last snapshot sent, as the wire carried it
  // The link's pace: this side's clock (frame times), when each recent snapshot left (by its
  // time in steps), and the round trips of the last while.
  double _clock = 0.0;
  nlohmann::json _end;  // the race's "end" event, once it has happened
  double _end_again = 0.0;
  double _end_wait = END_AGAIN;
  bool _end_heard = false;
  double _frame_dt = 0.0;  // of this side's last frame
  // When each recent snapshot left (by its time in steps), and the bytes sent up to it.
  struct Sent {
    double at = 0.0;
    double bytes = 0.0;
  };
  std::map<long long, Sent> _sent_at;
  double _sent_bytes = 0.0;
  std::deque<std::pair<double, double>> _sends;      // this side's clock, the bytes of a payload
  std::deque<std::pair<double, double>> _delivered;  // an ack's arrival, the bytes it confirms
  std::deque<std::pair<double, double>> _trips;
  double _capacity = 0.0;
  double _capacity_at = 0.0;
  double _forget = CAPACITY_FORGET;  // twice as long after each time the link was as before
  int _slow = 0;
  double _slow_changed = 0.0;
  int _since_full = FULL_EVERY;
  int _sent_in_race = 0;
  int _rate_changes = 0;
  // The guest's throws taken (by id, with the payload each came in), and the answer each got
  // ("throw" or "nogift").
  std::map<int, std::string> _asked;
  std::map<int, nlohmann::json> _answers;
};

}  // namespace tavro
