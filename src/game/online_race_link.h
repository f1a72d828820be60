#pragma once
// What plugs an online race into its Race: the RaceLink for the modes "host" and "guest". It owns
// the side the mode calls for (OnlineHost on the pilot's device, OnlineGuest on the deliverer's)
// and connects it to the race's hooks and to the relay client of the race's services: payloads
// go out through Net::relay, "r" messages come in through the race's on_net, and every "room"
// message sets the race's `partner_online` from the room's other member.
//
// On the guest it also does the rest of the mirror frame: the aim guide, the world view with the
// interpolated sled and the HUD's waiting text while the partner is away.

#include <memory>
#include <utility>

#include "game/online_guest.h"
#include "game/online_host.h"
#include "game/race.h"

namespace tavro {

class OnlineRaceLink : public RaceLink {
 public:
  // The link a race of `mode` needs: one for "host" and "guest", null for any other mode.
  static std::unique_ptr<RaceLink> make(const std::string& mode);

  // `relay` carries this side's payloads to the partner; left empty, they go through the race's
  // Net (a test joins two races back to back with it).
  explicit OnlineRaceLink(bool hosting, OnlineHost::Sender relay = {})
      : _hosting(hosting), _relay(std::move(relay)) {}

  void attached(Race& race) override;
  void on_net(Race& race, const protocol::ServerMessage& m) override;
  void event_drained(Race& race, const SimEvent& e) override;
  void after_sim_frame(Race& race, double dt) override;
  void host_end(Race& race, const RaceResult& res) override;
  void mirror_frame(Race& race, double dt) override;
  void guest_throw(Race& race, Vec2 from, Vec2 to) override;
  int pending_throws() const override;

  OnlineHost* host() const { return _host.get(); }
  OnlineGuest* guest() const { return _guest.get(); }

 private:
  bool _hosting;
  OnlineHost::Sender _relay;
  std::unique_ptr<OnlineHost> _host;
  std::unique_ptr<OnlineGuest> _guest;
};

}  // namespace tavro
