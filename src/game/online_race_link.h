#pragma once
// What plugs an online race into its Race: the RaceLink for host and guest races. It owns the
// side the mode calls for (OnlineHost on the pilot's device, OnlineGuest on the deliverer's) and
// connects it to the race's hooks and to the relay client: payloads go out through Net::relay and
// "r" messages come in through the race's on_net. It never calls the race back: what it adds to
// the simulation (the partner's throws on the host, the host's events on the guest's mirror) the
// race drains itself.

#include <memory>
#include <utility>

#include "game/online_guest.h"
#include "game/online_host.h"
#include "game/race.h"

namespace tavro {

class OnlineRaceLink : public RaceLink {
 public:
  // The link a race of `mode` needs: one for host and guest, null for any other mode.
  static std::unique_ptr<RaceLink> make(RaceMode mode);

  // `relay` carries this side's payloads to the partner; left empty, they go through the race's
  // Net (a test joins two races back to back with it).
  explicit OnlineRaceLink(bool hosting, OnlineHost::Sender relay = {})
      : _hosting(hosting), _relay(std::move(relay)) {}

  void attached(RaceSim& sim, Net* net) override;
  void on_net(const protocol::ServerMessage& m) override;
  void event_drained(const SimEvent& e) override;
  void after_sim_frame(double dt) override;
  void host_end(const RaceResult& res, const RaceRecord& record) override;
  bool mirror_frame(double dt) override;
  bool guest_throw(Vec2 from, Vec2 to) override;
  int pending_throws() const override;
  std::map<int, int> pending_houses() const override;
  double view_age() const override;
  double view_lag() const override;
  bool slow_link() const override;
  int snapshots_sent() const override { return _host ? _host->sent_in_race() : -1; }
  int rate_changes() const override { return _host ? _host->rate_changes() : -1; }
  int unanswered_throws() const override { return _guest ? _guest->unanswered() : -1; }
  bool partner_started_again() const override { return _guest && _guest->started_again(); }

  OnlineHost* host() const { return _host.get(); }
  OnlineGuest* guest() const { return _guest.get(); }

 private:
  bool _hosting;
  OnlineHost::Sender _relay;
  Net* _net = nullptr;
  // Guest: this device and the partner were both connected at the last frame (throws still
  // unanswered go again when they are after a frame they were not).
  bool _both_up = true;
  std::unique_ptr<OnlineHost> _host;
  std::unique_ptr<OnlineGuest> _guest;
};

}  // namespace tavro
