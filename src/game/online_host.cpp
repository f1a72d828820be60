#include "game/online_host.h"

#include <algorithm>
#include <utility>

#include "game/online_payload.h"
#include "rules/json/sim_event_json.h"

namespace tavro {

using nlohmann::json;

OnlineHost::OnlineHost(RaceSim& sim, Sender relay) : _sim(sim), _relay(std::move(relay)) {}

void OnlineHost::queue(const SimEvent& e) {
  _out_events.push_back(encode_event(e));
}

void OnlineHost::frame(double dt) {
  _budget = std::min(THROW_BUDGET, _budget + std::max(dt, 0.0) * THROW_REFILL);
  _snap_t -= dt;
  if (_snap_t <= 0.0 || (!_out_events.empty() && _snap_t < SNAP_EVERY * 0.5)) send_now();
}

void OnlineHost::send_now() {
  _snap_t = SNAP_EVERY;
  json events = std::exchange(_out_events, json::array());
  if (_relay) _relay(OnlinePayload::encode_snap(_sim.snapshot(), events));
}

void OnlineHost::on_payload(const json& d) {
  if (OnlinePayload::kind(d) == "th") _on_throw(d);
}

void OnlineHost::_on_throw(const json& d) {
  const auto th = OnlinePayload::decode_throw(d);
  if (!th) return;
  // A throw id already in the air would make two flights the guest cannot tell apart.
  const bool taken = std::any_of(_sim.flights.begin(), _sim.flights.end(),
                                 [&](const GiftFlight& f) { return f.id == th->id; });
  if (taken || _budget < 1.0) return;
  _budget -= 1.0;
  Vec2 from = th->from;
  if (from.distance_to(_sim.pos) > FROM_SLACK) from = _sim.pos;
  if (!_sim.throw_gift(from, th->to, th->tl, th->id)) {
    SimEvent no{EventKind::NoGift};
    no.id = th->id;
    queue(no);
  }
}

}  // namespace tavro
