#include "game/online_guest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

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
  if (OnlinePayload::kind(d) != "s") return;
  auto p = OnlinePayload::decode_snap(d);
  if (!p) return;
  _dropped += p->dropped;
  _snaps.push_back(p->s);
  while (_snaps.size() > MAX_SNAPS) _snaps.pop_front();
  for (const SimEvent& e : p->e) _apply(e);
}

void OnlineGuest::_apply(const SimEvent& e) {
  if ((e.k == EventKind::Throw && _sim.flights.size() >= MAX_AIR) ||
      (e.k == EventKind::Ball && _sim.balls.size() >= MAX_AIR)) {
    _dropped += 1;
    return;
  }
  if (e.k == EventKind::Throw || e.k == EventKind::NoGift) _pending.erase(e.id);
  _sim.apply_event(e);
  _sim.events.push_back(e);
}

bool OnlineGuest::frame(double dt) {
  if (_snaps.empty()) return false;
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
  std::erase_if(_pending, [this](const auto& p) { return p.second < _sim.t - PENDING_LIFE; });
  return true;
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
  if (_relay) _relay(OnlinePayload::encode_throw({id, from, to, _sim.t + T}));
  return true;
}

}  // namespace tavro
