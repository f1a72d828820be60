#pragma once
// The pilot's side of an online race. The pilot's device alone runs the simulation; this object
// streams it to the partner and makes the partner's throws.
//
// Every event the race drains goes through `queue`, and `frame` (the last thing of every
// simulation frame, also while waiting for the partner and after the end) sends one "s" payload
// about every SNAP_EVERY, or early once half a period has passed when events are waiting.
// `send_now` sends one at once (the end of the race).
//
// A "th" from the guest is made on the host's simulation, which alone decides it; its events wait
// in the simulation for the owner's next drain (which queues them here), and a refusal goes back
// as a "nogift" event. The guest's word is not trusted: a throw that does not decode is
// dropped, one from farther than FROM_SLACK from the sled is thrown from the sled, and throws
// beyond a small budget per second are dropped unanswered, so a flood can neither throw faster
// than the rules allow nor fill the outgoing queue with refusals.

#include <functional>
#include <nlohmann/json.hpp>

#include "rules/race_sim.h"
#include "rules/sim_event.h"

namespace tavro {

class OnlineHost {
 public:
  static constexpr double SNAP_EVERY = 0.05;
  static constexpr double FROM_SLACK = 260.0;
  // An honest guest throws at most about three times a second (the cool-down).
  static constexpr double THROW_BUDGET = 5.0;
  static constexpr double THROW_REFILL = 4.0;  // per second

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

  double snap_t() const { return _snap_t; }
  const nlohmann::json& out_events() const { return _out_events; }

 private:
  void _on_throw(const nlohmann::json& d);

  RaceSim& _sim;
  Sender _relay;
  double _snap_t = 0.0;
  nlohmann::json _out_events = nlohmann::json::array();
  double _budget = THROW_BUDGET;
};

}  // namespace tavro
