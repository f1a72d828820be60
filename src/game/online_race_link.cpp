/*
 * Passes the race's hooks to the one side attached() builds, host or guest, and until then both
 * pointers are null, so each hook tests them first. Incoming relay text is parsed and handed to
 * that side. Outgoing payloads leave through the sender picked in attached().
 */
#include "game/online_race_link.h"

#include "game/online_payload.h"
#include "rules/json/sim_event_json.h"
#include "services/net.h"

namespace tavro {

using nlohmann::json;

std::unique_ptr<RaceLink> OnlineRaceLink::make(RaceMode mode) {
  if (!is_online(mode)) return nullptr;
  return std::make_unique<OnlineRaceLink>(mode == RaceMode::Host);
}

void OnlineRaceLink::attached(RaceSim& sim, Net* net) {
  _net = net;
  OnlineHost::Sender relay = _relay;
  if (!relay) {
    relay = [net](const json& d) {
      // Invalid UTF-8 is replaced, because the default handler would throw out of dump(). The
      // lambda holds the raw net pointer, so net must stay alive while payloads can still be sent.
      if (net) net->relay(d.dump(-1, ' ', false, json::error_handler_t::replace));
    };
  }
  if (_hosting) {
    _host = std::make_unique<OnlineHost>(sim, relay);
  } else {
    _guest = std::make_unique<OnlineGuest>(sim, relay);
  }
}

void OnlineRaceLink::on_net(const protocol::ServerMessage& m) {
  auto* r = std::get_if<protocol::Relay>(&m);
  if (!r) return;
  // The payload comes as the text the partner sent; what does not parse is no payload.
  const json d = json::parse(r->d, nullptr, false);
  if (d.is_discarded()) return;
  if (_host) _host->on_payload(d);
  if (_guest) _guest->on_payload(d);
}

void OnlineRaceLink::event_drained(const SimEvent& e) {
  if (_host) _host->queue(e);
}

void OnlineRaceLink::after_sim_frame(double dt) {
  if (_host) _host->frame(dt);
}

void OnlineRaceLink::host_end(const RaceResult& res, const RaceRecord& record) {
  if (!_host) return;
  // Flushes to the partner before the server is told that the race ended.
  _host->send_now();
  if (_net) {
    _net->report_end(res.score, res.stars, encode_result(res).dump(), static_cast<int>(record.seed),
                     record_to_text(record));
  }
}

bool OnlineRaceLink::mirror_frame(double dt) {
  return _guest && _guest->frame(dt);
}

bool OnlineRaceLink::guest_throw(Vec2 from, Vec2 to) {
  return _guest && _guest->predict_throw(from, to);
}

std::map<int, int> OnlineRaceLink::pending_houses() const {
  // Turns gift-to-house into house-to-gift. Two gifts for one house leave a single entry: if 4 and
  // then 5 both map to house 7, the result is {7: 5}.
  std::map<int, int> out;
  if (_guest)
    for (const auto& [fid, house] : _guest->provisional()) out[house] = fid;
  return out;
}

int OnlineRaceLink::pending_throws() const {
  return _guest ? static_cast<int>(_guest->pending().size()) : 0;
}

double OnlineRaceLink::view_age() const {
  return _guest ? _guest->view_age() : -1.0;
}

double OnlineRaceLink::view_lag() const {
  return _guest ? _guest->view_lag() : -1.0;
}

bool OnlineRaceLink::slow_link() const {
  if (_host) return _host->slow_level() > 0;
  return _guest && _guest->slow_link();
}

}  // namespace tavro
