#pragma once
// The pilot's side of an online race. The pilot's device alone runs the simulation; this object
// streams it to the partner and makes the partner's throws.
//
// Every event the race drains goes through `queue`, and `frame` (the last thing of every
// simulation frame, also while waiting for the partner and after the end) sends one "s" payload
// about every SNAP_EVERY, or early once half a period has passed when events are waiting.
// `send_now` sends one at once (the end of the race).
//
// The guest acknowledges the newest snapshot it has every ACK_EVERY ("ack" with its time in
// steps). From how long each took there and back, against the quickest of the last while, the
// host knows when the stream is queueing (three trips in a row late, so jitter alone is none) on a
// link that cannot carry it: it then sends snapshots less often (halving the rate, a step at a
// time, down to one in eight) while events still go out at once, marks its payloads "sl" so the
// guest shows the sign too, and goes back up once the round trips are quick again.
//
// A "th" from the guest is made on the host's simulation, which alone decides it; its events wait
// in the simulation for the owner's next drain (which queues them here), and a refusal goes back
// as a "nogift" event. The guest's word is not trusted: a throw that does not decode is
// dropped, one from farther than FROM_SLACK from the sled is thrown from the sled, and throws
// beyond a small budget per second are dropped unanswered, so a flood can neither throw faster
// than the rules allow nor fill the outgoing queue with refusals.

#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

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
  static constexpr double END_AGAIN = 1.0;
  static constexpr double FROM_SLACK = 260.0;
  // An honest guest throws at most about three times a second (the cool-down).
  static constexpr double THROW_BUDGET = 5.0;
  static constexpr double THROW_REFILL = 4.0;  // per second
  // Round trips this much longer than the quickest mean a queue on the way.
  static constexpr double QUEUED = 0.4;
  static constexpr double CLEAR = 0.12;
  static constexpr int MAX_SLOW = 3;  // one snapshot in 2^3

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
  double snap_t() const { return static_cast<double>(_snap_us) * 1e-6; }
  const nlohmann::json& out_events() const { return _out_events; }

 private:
  void _on_throw(const nlohmann::json& d);
  void _on_ack(const nlohmann::json& d);

  RaceSim& _sim;
  Sender _relay;
  // Time to the next regular send, in whole microseconds: frame times summed as floats drift
  // (three 1/60 s frames leave 0.05 s a hair short), and the send would wait a fourth frame.
  long long _snap_us = 0;
  long long _since_us = 0;  // since the last send
  nlohmann::json _out_events = nlohmann::json::array();
  double _budget = THROW_BUDGET;
  SimSnapshot _sent;  // the last snapshot sent, as the wire carried it
  // The link's pace: this side's clock (frame times), when each recent snapshot left (by its
  // time in steps), and the round trips of the last while.
  double _clock = 0.0;
  nlohmann::json _end;  // the race's "end" event, once it has happened
  double _end_again = 0.0;
  std::map<long long, double> _sent_at;
  std::deque<std::pair<double, double>> _trips;
  int _slow = 0;
  double _slow_changed = 0.0;
  int _since_full = FULL_EVERY;
};

}  // namespace tavro
