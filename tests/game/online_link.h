#pragma once
// Test support: a host and a guest of one online race, each on its own simulation of the same
// route and seed, joined by a pipe that carries every payload through JSON text as the relay
// would, a few frames late. Bots pilot on the host and deliver on the guest.

#include <deque>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/online_guest.h"
#include "game/online_host.h"
#include "rules/bots.h"
#include "rules/race_sim.h"
#include "rules/route.h"

namespace tavro::testing {

constexpr double FRAME = 1.0 / 60.0;

class OnlineLink {
 public:
  explicit OnlineLink(int route = 0, int seed = 7, int latency = 3)
      : host_sim(Route::create(route, seed)),
        guest_sim(Route::create(route, seed)),
        host(host_sim, [this](const nlohmann::json& d) { _send(to_guest, d); }),
        guest(guest_sim, [this](const nlohmann::json& d) { _send(to_host, d); }),
        _latency(latency) {}

  // The races' drains: on the host every event is logged and queued for the partner, on the guest
  // every replayed one is logged.
  void drain() {
    for (const SimEvent& e : host_sim.events) {
      host_log.push_back(e);
      host.queue(e);
    }
    host_sim.events.clear();
    guest_log.insert(guest_log.end(), guest_sim.events.begin(), guest_sim.events.end());
    guest_sim.events.clear();
  }

  // One frame of both devices: the host steps once (unless `host_runs` is false) and sends, the
  // pipe delivers what is due, the guest mirrors and, when `guest_throws`, lets its bot throw.
  void frame(bool guest_throws = true, bool host_runs = true) {
    ++_frame;
    if (host_runs && !host_sim.over) {
      host_sim.pilot_in = pilot_bot.pilot_input(host_sim, FRAME);
      host_sim.step(FRAME);
      drain();
    }
    host.frame(FRAME);
    deliver();
    guest.frame(FRAME);
    if (guest_throws && guest.has_snapshot() && !guest_sim.over) {
      if (auto th = deliver_bot.deliverer_throw(guest_sim, FRAME)) {
        guest.predict_throw(th->from, th->to);
      }
    }
  }

  // Hands over every payload whose delay is up.
  void deliver(bool all = false) {
    while (!to_guest.empty() && (all || to_guest.front().due <= _frame)) {
      const auto d = to_guest.front().d;
      to_guest.pop_front();
      guest.on_payload(d);
      drain();
    }
    while (!to_host.empty() && (all || to_host.front().due <= _frame)) {
      const auto d = to_host.front().d;
      to_host.pop_front();
      host.on_payload(d);
      drain();
    }
  }

  struct InFlight {
    long due;
    nlohmann::json d;
  };

  RaceSim host_sim;
  RaceSim guest_sim;
  OnlineHost host;
  OnlineGuest guest;
  Bots pilot_bot{7};
  Bots deliver_bot{11};
  std::deque<InFlight> to_guest;
  std::deque<InFlight> to_host;
  std::vector<SimEvent> host_log;
  std::vector<SimEvent> guest_log;
  int sent_to_guest = 0;

 private:
  void _send(std::deque<InFlight>& pipe, const nlohmann::json& d) {
    // Through text and back, as every payload travels.
    const std::string wire = nlohmann::json{{"t", "r"}, {"d", d}}.dump();
    pipe.push_back({_frame + _latency, nlohmann::json::parse(wire)["d"]});
    if (&pipe == &to_guest) ++sent_to_guest;
  }

  int _latency;
  long _frame = 0;
};

}  // namespace tavro::testing
