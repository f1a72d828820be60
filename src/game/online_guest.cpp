#include "game/online_guest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>
#include <vector>

#include "game/online_payload.h"

namespace tavro {

using nlohmann::json;

namespace {

double lerp(double a, double b, double k) {
  return a + (b - a) * k;
}

// From a to b by k the short way round the circle.
double lerp_angle(double a, double b, double k) {
  constexpr double TAU = 2.0 * std::numbers::pi;
  double d = std::fmod(b - a, TAU);
  if (d > std::numbers::pi) d -= TAU;
  if (d < -std::numbers::pi) d += TAU;
  return a + d * k;
}

}  // namespace

OnlineGuest::OnlineGuest(RaceSim& sim, Sender relay) : _sim(sim), _relay(std::move(relay)) {}

void OnlineGuest::on_payload(const json& d) {
  // The host sends snapshots alone; anything else from its side is nothing to follow.
  auto any = OnlinePayload::decode(d, _base ? &*_base : nullptr);
  auto* p = any ? std::get_if<SnapPayload>(&*any) : nullptr;
  if (!p) return;
  _base = p->s;
  _slow = p->slow;
  _dropped += p->dropped;
  // The relay keeps the order; a snapshot from before the newest is a replay of the past, unless
  // it is from well before, from a race of the host's that began again (its app was started
  // again): this mirror has nothing more to follow.
  if (!_snaps.empty() && p->s.t < _snaps.back().t - STARTED_AGAIN && !_sim.over && p->e.empty() &&
      p->dropped == 0) {
    _started_again = true;
  }
  if (_snaps.empty() || p->s.t >= _snaps.back().t) {
    _snaps.push_back(p->s);
    _since_newest = 0.0;
    if (_restamp == Restamp::Waiting) _restamp = Restamp::Due;
    // Acknowledged as it arrives, so the round trip the host measures is the link's alone.
    if (_ack_t <= 0.0) {
      _ack_t = ACK_EVERY;
      _ack(p->s.t);
    }
    while (_snaps.size() > MAX_SNAPS) _snaps.pop_front();
    while (_snaps.size() > 2 && _snaps.front().t < _snaps.back().t - STALE) _snaps.pop_front();
  }
  bool ends = false;
  for (const SimEvent& e : p->e) {
    if (!OnlinePayload::fits_route(e, _sim.route())) {
      _dropped += 1;
    } else if (_waiting.size() >= MAX_WAITING) {
      _dropped += 1;
    } else {
      _waiting.push_back(e);
      ends = ends || e.k == EventKind::End;
    }
  }
  // The end waits for no frame, nor what came before it: a partner leaving right after it (the
  // message behind it) must find this race over.
  if (ends && !_sim.over) _budget = static_cast<int>(_waiting.size());
  _apply_waiting();
}

void OnlineGuest::_ack(double t) {
  if (!_relay) return;
  // With how long this frame may have kept the snapshot waiting (a stalled frame is no queue on
  // the link), and, once the end is in, that it is: the host stops sending it again.
  _relay(OnlinePayload::encode_ack(
      {std::llround(t * 60.0), std::llround(_frame_dt * 1000.0), _sim.over}));
}

void OnlineGuest::_apply_waiting() {
  while (_budget > 0 && !_waiting.empty()) {
    _budget -= 1;
    _apply(_waiting.front());
    _waiting.pop_front();
  }
}

void OnlineGuest::_apply(const SimEvent& e) {
  if ((e.k == EventKind::Throw && _sim.flights.size() >= MAX_AIR) ||
      (e.k == EventKind::Ball && _sim.balls.size() >= MAX_AIR)) {
    _dropped += 1;
    return;
  }
  // The host repeats the end until it hears it came: once is enough here.
  if (e.k == EventKind::End && _sim.over) {
    if (!_snaps.empty()) _ack(_snaps.back().t);
    return;
  }
  if (e.k == EventKind::Throw || e.k == EventKind::NoGift) {
    // The answer to a throw sent again comes twice: the second finds nothing to settle.
    const bool mine = e.id > FIRST_FID && e.id <= _my_fid;
    if (mine && _settled.contains(e.id)) return;
    if (mine) _settled.insert(e.id);
    _pending.erase(e.id);
    _sent_throws.erase(e.id);
  }
  if (auto it = _provisional.find(e.id); it != _provisional.end()) {
    switch (e.k) {
      case EventKind::Deliver:
        _provisional.erase(it);
        break;
      case EventKind::Burn:
      case EventKind::Miss:
      case EventKind::GoblinKo:
      case EventKind::Hat:
      case EventKind::NoGift:
        _take_back(e.id);
        break;
      default:
        break;
    }
  }
  _sim.apply_event(e);
  _sim.events.push_back(e);
  if (e.k == EventKind::End && !_snaps.empty()) _ack(_snaps.back().t);
}

bool OnlineGuest::frame(double dt) {
  _frame_dt = std::clamp(dt, 0.0, 2.0);
  _budget = EVENTS_PER_FRAME;
  _apply_waiting();
  if (_snaps.empty()) return false;
  _since_newest += dt;
  _ack_t -= dt;
  const SimSnapshot& last = _snaps.back();
  const double lt = last.t;
  if (_render_t < 0.0) _render_t = lt - DELAY;
  _render_t += dt;
  if (_render_t > lt - 0.02) {
    _render_t = (_render_t + lt - 0.02) * 0.5;
  } else if (_render_t < lt - 0.4) {
    _render_t = lt - DELAY;
  }

  const SimSnapshot* a = &_snaps.front();
  const SimSnapshot* b = &last;
  for (std::size_t i = 0; i + 1 < _snaps.size(); ++i) {
    if (_snaps[i].t <= _render_t && _render_t <= _snaps[i + 1].t) {
      a = &_snaps[i];
      b = &_snaps[i + 1];
      break;
    }
  }
  const double span = b->t - a->t;
  const double k = span > 0.0001 ? std::clamp((_render_t - a->t) / span, 0.0, 1.0) : 1.0;

  _sim.pos = Vec2{lerp(a->x, b->x, k), lerp(a->y, b->y, k)};
  _sim.vel = Vec2{lerp(a->vx, b->vx, k), lerp(a->vy, b->vy, k)};
  _sim.rot = lerp_angle(a->r, b->r, k);
  _sim.air = lerp(a->a, b->a, k);
  _sim.stun = b->st;
  _sim.splash = b->sp;
  _sim.gifts = last.g;
  _sim.score = last.s;
  _sim.combo = last.c;

  _sim.mirror_tick(_render_t - _sim.t);
  // Throws sent again wait their whole time again from the first view of the link back (the
  // partner may have raced on meanwhile, and the clock jumps with it).
  if (_restamp == Restamp::Due) {
    for (auto& [id, at] : _pending) at = _sim.t;
    _restamp = Restamp::No;
  }
  _unanswered += static_cast<int>(
      std::erase_if(_pending, [this](const auto& p) { return p.second < _sim.t - PENDING_LIFE; }));
  std::erase_if(_sent_throws, [this](const auto& p) { return !_pending.contains(p.first); });
  _judge_landings();
  return true;
}

void OnlineGuest::_judge_landings() {
  std::set<int> in_air;
  for (const GiftFlight& f : _sim.flights) {
    if (f.id <= FIRST_FID) continue;
    in_air.insert(f.id);
    if (_judged.contains(f.id) || _sim.t < f.t0 + f.T) continue;
    _judged.insert(f.id);
    // The rules' own test of a delivery, on this view: a free chimney without smoke.
    const House* h = _sim.target_house(f.to);
    if (!h || _sim.delivered.contains(h->id) || Route::smoke_on(*h, f.tl)) continue;
    _sim.delivered.insert(h->id);
    _provisional[f.id] = {h->id, _sim.t};
  }
  std::erase_if(_judged, [&](int id) { return !in_air.contains(id); });
  std::vector<int> late;
  for (const auto& [fid, l] : _provisional)
    if (_sim.t - l.at > VERDICT_WAIT) late.push_back(fid);
  for (int fid : late) _take_back(fid);
}

void OnlineGuest::_take_back(int fid) {
  auto it = _provisional.find(fid);
  if (it == _provisional.end()) return;
  _sim.delivered.erase(it->second.house);
  _provisional.erase(it);
}

std::map<int, int> OnlineGuest::provisional() const {
  std::map<int, int> out;
  for (const auto& [fid, l] : _provisional) out[fid] = l.house;
  return out;
}

double OnlineGuest::view_lag() const {
  if (_snaps.empty() || _render_t < 0.0) return -1.0;
  return std::max(0.0, _snaps.back().t - _render_t);
}

double OnlineGuest::view_age() const {
  const double lag = view_lag();
  return lag < 0.0 ? lag : lag + _since_newest;
}

int OnlineGuest::gifts_shown() const {
  return _sim.gifts - static_cast<int>(_pending.size());
}

bool OnlineGuest::predict_throw(Vec2 from, Vec2 to) {
  if (!from.is_finite() || !to.is_finite()) return false;
  if (gifts_shown() <= 0 || _sim.t - _last_local_throw < RaceSim::COOLDOWN || _sim.splash > 0.0) {
    return false;
  }
  _last_local_throw = _sim.t;
  const int id = ++_my_fid;
  const double T = RaceSim::flight_time(from.distance_to(to));
  _sim.flights.push_back({id, from, to, _sim.t, T, false, _sim.t + T});
  _pending[id] = _sim.t;
  _sent_throws[id] = OnlinePayload::encode_throw({id, from, to, _sim.t + T});
  if (_relay) _relay(_sent_throws[id]);
  return true;
}

void OnlineGuest::send_again() {
  if (!_relay) return;
  for (const auto& [id, payload] : _sent_throws) _relay(payload);
  if (!_sent_throws.empty()) _restamp = Restamp::Waiting;
}

}  // namespace tavro
