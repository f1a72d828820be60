#include "game/online_host.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "game/online_payload.h"
#include "rules/json/sim_event_json.h"

namespace tavro {

using nlohmann::json;

OnlineHost::OnlineHost(RaceSim& sim, Sender relay) : _sim(sim), _relay(std::move(relay)) {}

void OnlineHost::queue(const SimEvent& e) {
  _out_events.push_back(encode_event(e));
  if ((e.k == EventKind::Throw || e.k == EventKind::NoGift) && _asked.contains(e.id)) {
    _answers[e.id] = _out_events.back();
    while (_answers.size() > ANSWERS_KEPT) _answers.erase(_answers.begin());
  }
  if (e.k == EventKind::End) {
    _end = _out_events.back();
    _end_again = END_AGAIN;
    _end_wait = END_AGAIN;
  }
}

void OnlineHost::frame(double dt) {
  dt = std::clamp(dt, 0.0, 1.0);
  _frame_dt = dt;
  _budget = std::min(THROW_BUDGET, _budget + dt * THROW_REFILL);
  _clock += dt;
  // The end goes again now and then: a payload lost on a link that died at the finish would
  // otherwise leave the guest racing for ever. The guest's race ends once whatever it hears; once
  // it says it has the end, nothing more is needed.
  if (!_end.is_null() && !_end_heard && (_end_again -= dt) <= 0.0) {
    _end_wait = std::min(_end_wait * 2.0, 16.0);
    _end_again = _end_wait;
    _out_events.push_back(_end);
  }
  const long long step_us = std::llround(dt * 1e6);
  _snap_us -= step_us;
  _since_us += step_us;
  // Due within a quarter of a 60 Hz frame counts as due: a frame clock a hair fast must not
  // make the send wait a whole frame more.
  const bool due = _snap_us <= SNAP_SLACK_US;
  // Events go early, once half the full-rate period has passed, however slow the snapshots.
  if (due || (!_out_events.empty() && _since_us > SNAP_US / 2)) _send(due && _sending);
}

void OnlineHost::send_now() {
  _send(false);
}

void OnlineHost::_send(bool on_schedule) {
  const long long period = SNAP_US << _slow;
  // On schedule, a frame that came late gives the next send its time back: 20 a second however
  // the frames fall. Lateness within the slack is a frame clock's noise, not carried, so at 60
  // frames a second every third one sends; after a stall longer than a period the schedule
  // starts again from now, rather than catching up in a burst.
  const long long late = -_snap_us;
  _snap_us = on_schedule && late > SNAP_SLACK_US ? _snap_us + period : period;
  if (_snap_us <= SNAP_SLACK_US) _snap_us = period;
  _sending = true;
  _since_us = 0;
  json events = std::exchange(_out_events, json::array());
  const SimSnapshot now = _sim.snapshot();
  const bool full = ++_since_full >= FULL_EVERY;
  if (full) _since_full = 0;
  json d = OnlinePayload::encode_snap(now, events, full ? nullptr : &_sent, _slow > 0);
  // What goes on the wire, with the relay's envelope around it.
  const double bytes = static_cast<double>(d.dump().size() + 16);
  _sent_bytes += bytes;
  _sends.emplace_back(_clock, bytes);
  while (_sends.front().first < _clock - SENDS_KEPT) _sends.pop_front();
  _sent_at[std::llround(now.t * 60.0)] = {_clock, _sent_bytes};
  while (_sent_at.size() > 200) _sent_at.erase(_sent_at.begin());
  // What the guest holds now: the list it got, the rest from before.
  if (auto back = OnlinePayload::decode_snap(d, &_sent)) _sent = back->s;
  if (!_sim.over) _sent_in_race += 1;
  if (_relay) _relay(d);
}

void OnlineHost::on_payload(const json& d) {
  auto p = OnlinePayload::decode(d);
  if (!p) return;
  // The guest throws and acknowledges; a snapshot from its side is nothing the host follows.
  if (auto* th = std::get_if<ThrowPayload>(&*p)) _on_throw(*th);
  if (auto* ack = std::get_if<AckPayload>(&*p)) _on_ack(*ack);
}

double OnlineHost::_send_rate(double since) const {
  double bytes = 0.0;
  for (const auto& [at, b] : _sends)
    if (at >= since) bytes += b;
  return bytes / std::max(_clock - std::max(since, _clock - SENDS_KEPT), 1.0);
}

double OnlineHost::_delivered_rate() const {
  // Over the last few acknowledgements only, those of the queue just seen: a gap before them
  // (the path grew longer at once) is no narrower link, since what follows comes as fast as ever.
  if (_delivered.size() < DELIVERED_OVER + 1) return 0.0;
  const auto& from = _delivered[_delivered.size() - 1 - DELIVERED_OVER];
  const double span = _delivered.back().first - from.first;
  return span < 0.5 ? 0.0 : (_delivered.back().second - from.second) / span;
}

void OnlineHost::_on_ack(const AckPayload& ack) {
  if (ack.end) _end_heard = true;
  auto sent = _sent_at.find(ack.t);
  if (sent == _sent_at.end()) return;
  // The time its frames held the snapshot on either side is no queue on the link: the guest says
  // how long its frame kept it, and an ack read now came in at most this side's frame ago.
  const long long held_ms = std::clamp<long long>(ack.held_ms, 0, MAX_HELD_MS);
  const double trip =
      std::max(0.0, _clock - sent->second.at - static_cast<double>(held_ms) * 1e-3 - _frame_dt);
  _delivered.emplace_back(_clock, sent->second.bytes);
  while (_delivered.size() > DELIVERED_OVER + 1) _delivered.pop_front();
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
  // After the end nothing races: the stream's rate is left as it was.
  if (_sim.over) return;
  const bool known = _capacity > 0.0 && _clock - _capacity_at < _forget;
  // What this rate sends, measured since it began.
  const double at_this_rate = _send_rate(_slow_changed);
  if (queued > QUEUED && _slow < MAX_SLOW && _clock - _slow_changed >= 1.0) {
    // Queueing while it delivers less than is sent, the link carries all it can: what it
    // delivered is what it can take. (Round trips that grow while everything gets through are a
    // longer path, not a full one.) Queueing again, a capacity measured before still holds.
    if (const double carried = _delivered_rate();
        carried > 0.0 && carried < CARRIED_SHORT * _send_rate(_clock - 3.0)) {
      // Measured again after the last one was forgotten, the link has not grown: it is asked
      // less and less often.
      if (_capacity > 0.0 && !known) _forget = std::min(_forget * 2.0, 8.0 * CAPACITY_FORGET);
      _capacity = carried;
      _capacity_at = _clock;
    } else if (known) {
      _capacity_at = _clock;
    }
    // A rate that fits what the link carries only has the queue of before to drain: slowing
    // down again would overshoot.
    if (_capacity > 0.0 && at_this_rate > 0.0 && at_this_rate < HEADROOM * _capacity) return;
    _slow += 1;
    _slow_changed = _clock;
    _rate_changes += 1;
  } else if (queued < CLEAR && _slow > 0 && _clock - _slow_changed >= 3.0) {
    // The rate above sends about twice the snapshots: only if that would fit, or the link's
    // capacity is no longer known.
    if (known && 2.0 * at_this_rate > HEADROOM * _capacity) return;
    _slow -= 1;
    _slow_changed = _clock;
    _rate_changes += 1;
  }
}

void OnlineHost::_on_throw(const ThrowPayload& th) {
  // A throw sent again (the guest's link came back without its answer): the answer goes again,
  // and nothing is thrown twice.
  // (A guest started again numbers its throws from the start again: another throw under an id
  // of before is a new one.)
  const std::string said = OnlinePayload::encode_throw(th).dump();
  if (auto asked = _asked.find(th.id); asked != _asked.end() && asked->second == said) {
    if (auto answered = _answers.find(th.id); answered != _answers.end())
      _out_events.push_back(answered->second);
    return;
  }
  _answers.erase(th.id);
  // A throw id already in the air would make two flights the guest cannot tell apart.
  const bool taken = std::any_of(_sim.flights.begin(), _sim.flights.end(),
                                 [&](const GiftFlight& f) { return f.id == th.id; });
  if (taken || _budget < 1.0) return;
  _budget -= 1.0;
  _asked[th.id] = said;
  while (_asked.size() > ANSWERS_KEPT) _asked.erase(_asked.begin());
  Vec2 from = th.from;
  if (from.distance_to(_sim.pos) > FROM_SLACK) from = _sim.pos;
  if (!_sim.throw_gift(from, th.to, th.tl, th.id)) {
    SimEvent no{EventKind::NoGift};
    no.id = th.id;
    queue(no);
  }
}

}  // namespace tavro
