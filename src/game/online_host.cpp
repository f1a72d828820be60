#include "game/online_host.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/online_payload.h"
#include "rules/json/sim_event_json.h"

namespace tavro {

using nlohmann::json;

OnlineHost::OnlineHost(RaceSim& sim, Sender relay) : _sim(sim), _relay(std::move(relay)) {}

void OnlineHost::queue(const SimEvent& e) {
  _out_events.push_back(encode_event(e));
  if (e.k == EventKind::End) {
    _end = _out_events.back();
    _end_again = END_AGAIN;
  }
}

void OnlineHost::frame(double dt) {
  _budget = std::min(THROW_BUDGET, _budget + std::max(dt, 0.0) * THROW_REFILL);
  _clock += std::clamp(dt, 0.0, 1.0);
  // The end goes again now and then: a payload lost on a link that died at the finish would
  // otherwise leave the guest racing for ever. The guest's race ends once whatever it hears.
  if (!_end.is_null() && (_end_again -= dt) <= 0.0) {
    _end_again = END_AGAIN;
    _out_events.push_back(_end);
  }
  _snap_us -= std::llround(std::clamp(dt, 0.0, 1.0) * 1e6);
  // Due within a quarter of a 60 Hz frame counts as due: a frame clock a hair fast must not
  // make the send wait a whole frame more.
  _since_us += std::llround(std::clamp(dt, 0.0, 1.0) * 1e6);
  // Events go early, once half the full-rate period has passed, however slow the snapshots.
  if (_snap_us <= SNAP_SLACK_US || (!_out_events.empty() && _since_us > SNAP_US / 2)) send_now();
}

void OnlineHost::send_now() {
  _snap_us = SNAP_US << _slow;
  _since_us = 0;
  json events = std::exchange(_out_events, json::array());
  const SimSnapshot now = _sim.snapshot();
  const bool full = ++_since_full >= FULL_EVERY;
  if (full) _since_full = 0;
  json d = OnlinePayload::encode_snap(now, events, full ? nullptr : &_sent);
  if (_slow > 0) d["sl"] = 1;
  _sent_at[std::llround(now.t * 60.0)] = _clock;
  while (_sent_at.size() > 200) _sent_at.erase(_sent_at.begin());
  // What the guest holds now: the list it got, the rest from before.
  if (auto back = OnlinePayload::decode_snap(d, &_sent)) _sent = back->s;
  if (_relay) _relay(d);
}

void OnlineHost::on_payload(const json& d) {
  const std::string k = OnlinePayload::kind(d);
  if (k == "th") _on_throw(d);
  if (k == "ack") _on_ack(d);
}

void OnlineHost::_on_ack(const json& d) {
  auto t = d.find("t");
  if (t == d.end() || !t->is_number_integer()) return;
  auto sent = _sent_at.find(t->get<long long>());
  if (sent == _sent_at.end()) return;
  const double trip = _clock - sent->second;
  _sent_at.erase(_sent_at.begin(), std::next(sent));
  _trips.emplace_back(_clock, trip);
  // The quickest of the last twenty seconds: the link's own delay, without queues.
  while (_trips.front().first < _clock - 20.0) _trips.pop_front();
  double quickest = trip;
  for (const auto& [at, tr] : _trips) quickest = std::min(quickest, tr);
  // The quickest of the last three against it: one late trip is jitter, three are a queue.
  double recent = trip;
  for (std::size_t i = _trips.size() >= 3 ? _trips.size() - 3 : 0; i < _trips.size(); ++i)
    recent = std::min(recent, _trips[i].second);
  const double queued = recent - quickest;
  if (queued > QUEUED && _slow < MAX_SLOW && _clock - _slow_changed >= 1.0) {
    _slow += 1;
    _slow_changed = _clock;
  } else if (queued < CLEAR && _slow > 0 && _clock - _slow_changed >= 3.0) {
    _slow -= 1;
    _slow_changed = _clock;
  }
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
