#include "game/online_race_link.h"

#include "game/online_payload.h"
#include "game/world_view.h"
#include "rules/json/sim_event_json.h"
#include "services/net.h"
#include "ui/hud.h"

namespace tavro {

using nlohmann::json;

std::unique_ptr<RaceLink> OnlineRaceLink::make(const std::string& mode) {
  if (mode == "host") return std::make_unique<OnlineRaceLink>(true);
  if (mode == "guest") return std::make_unique<OnlineRaceLink>(false);
  return nullptr;
}

void OnlineRaceLink::attached(Race& race) {
  if (!race.sim) return;
  Net* net = race.services().net;
  OnlineHost::Sender relay = _relay;
  if (!relay) {
    relay = [net](const json& d) {
      if (net) net->relay(d);
    };
  }
  if (_hosting) {
    _host = std::make_unique<OnlineHost>(*race.sim, relay);
    _host->drain = [&race] { race._drain_events(); };
  } else {
    _guest = std::make_unique<OnlineGuest>(*race.sim, relay);
    _guest->fx = [&race](const SimEvent& e) { race._fx(e); };
  }
}

void OnlineRaceLink::on_net(Race& race, const protocol::ServerMessage& m) {
  if (std::holds_alternative<protocol::RoomUpdate>(m)) {
    if (Net* net = race.services().net) {
      race.partner_online = OnlinePayload::partner_online(net->partner());
    }
  } else if (auto* r = std::get_if<protocol::Relay>(&m)) {
    if (_host) _host->on_payload(r->d);
    if (_guest) _guest->on_payload(r->d);
  }
}

void OnlineRaceLink::event_drained(Race&, const SimEvent& e) {
  if (_host) _host->queue(e);
}

void OnlineRaceLink::after_sim_frame(Race&, double dt) {
  if (_host) _host->frame(dt);
}

void OnlineRaceLink::host_end(Race& race, const RaceResult& res) {
  if (!_host) return;
  _host->send_now();
  if (Net* net = race.services().net) net->report_end(res.score, res.stars, encode_result(res));
}

void OnlineRaceLink::mirror_frame(Race& race, double dt) {
  if (!_guest || !race.sim) return;
  RaceSim& sim = *race.sim;
  const bool live = _guest->frame(dt);
  if (live) race._update_aim(sim.pos);
  if (race.world) race.world->update_view(dt, sim.t, sim.pos, sim.vel, sim.rot);
  if (live && race.hud) race.hud->waiting = race.partner_online ? "" : Race::WAITING_TEXT;
}

void OnlineRaceLink::guest_throw(Race& race, Vec2 from, Vec2 to) {
  if (!_guest) return;
  if (_guest->predict_throw(from, to)) {
    race.play("throw");
  } else {
    race.play("miss", 0.7);
  }
}

int OnlineRaceLink::pending_throws() const {
  return _guest ? static_cast<int>(_guest->pending().size()) : 0;
}

}  // namespace tavro
