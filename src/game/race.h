#pragma once
// One race as the player plays it. `Main` makes a Race with a mode, a route number, a seed and the
// two names, adds it to the scene and listens to `done`. On entering the scene the race builds its
// route and simulation, the bots, the world view, the falling snow and its interface layer with the
// HUD; it counts "3", "2", "1", "VAI!" and then, every frame, advances the simulation in fixed
// steps of 1/60 s from an accumulator (a long frame counts as 0.1 s at most), with the pilot's
// input taken from the keyboard, the HUD joystick or the bot, and throws from the HUD drag or the
// bot, depending on the mode. After every step it drains the simulation's events into `_fx`: the
// world view's effects, then the sounds, the pilot's vibration and the big centre messages.
//
// The end ("end" event) records the best result, reports the race to the server, plays the jingle
// and, 1.2 s later, shows the results screen; its buttons, and the pause overlay's, come out as
// `done(action)`.
//
// Online races ("host" and "guest") run through a RaceLink that the online sync attaches before
// the race enters the scene (`set_link`). The race calls it at fixed points: every event drained
// on the host, the end of every host simulation frame (snapshot send), the host's end, the guest's
// frame (which mirrors instead of stepping), the guest's throws (predicted) and every server
// message that `Main` forwards. Without a link a host race runs like a local pilot race with no
// partner throws, and a guest race stands still after its countdown.
//
// Services may be empty links: a race without sound, settings or network plays silently, records
// nothing and reports nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/item.h"
#include "engine/signal.h"
#include "protocol/messages.h"
#include "rules/bots.h"
#include "rules/race_sim.h"
#include "rules/sim_event.h"
#include "rules/vec2.h"
#include "services/services.h"

namespace eng {
class Input;
class Layer;
class Scene;
}  // namespace eng

namespace tavro {

class Hud;
class WorldView;
class SnowLayer;
class ResultsScreen;
class PauseOverlay;
class Race;

// The online side of a race, supplied by the online sync. Every hook has a do-nothing default.
class RaceLink {
 public:
  virtual ~RaceLink() = default;
  // The race has built its world, simulation and HUD (on entering the scene).
  virtual void attached(Race& /*race*/) {}
  // A server message forwarded by Main ("room" and "r"), after the race has updated
  // `partner_online` from a "room" message.
  virtual void on_net(Race& /*race*/, const protocol::ServerMessage& /*m*/) {}
  // Host: one drained event, after `_fx` handled it (queue it for the partner).
  virtual void event_drained(Race& /*race*/, const SimEvent& /*e*/) {}
  // Host: the end of every simulation frame, also while waiting and after the end (snapshots).
  virtual void after_sim_frame(Race& /*race*/, double /*dt*/) {}
  // Host: the "end" event, before the result is recorded (flush snapshot and queue at once, send
  // the server its "end" message).
  virtual void host_end(Race& /*race*/, const RaceResult& /*res*/) {}
  // Guest: the frame after the countdown, instead of stepping the simulation.
  virtual void mirror_frame(Race& /*race*/, double /*dt*/) {}
  // Guest: a throw that passed the race's own checks (started, not over); from is the mirrored
  // sled, to the aimed point. The link predicts it, relays it or refuses it.
  virtual void guest_throw(Race& /*race*/, Vec2 /*from*/, Vec2 /*to*/) {}
  // Guest: predicted throws not yet decided by the host (they count as spent gifts).
  virtual int pending_throws() const { return 0; }
};

class Race : public eng::Item {
 public:
  static constexpr double STEP = 1.0 / 60.0;
  static constexpr double SNAP_EVERY = 0.05;
  static constexpr double DELAY = 0.1;
  static constexpr float AIM_K = 1.9f;
  // The most race time one frame may add to the accumulator.
  static constexpr double MAX_FRAME = 0.1;
  static constexpr double COUNT_START = 3.6;
  static constexpr double CLEAR_DELAY = 0.7;
  static constexpr double RESULTS_DELAY = 1.2;
  static constexpr const char* WAITING_TEXT = "Esperando o parceiro voltar...";

  // Prints one line per notable event to standard output; kept from race to race.
  static inline bool log_events = false;

  explicit Race(Services services = {});
  ~Race() override;

  // --- inputs, set before the race enters the scene ---------------------------------------
  std::string mode = "local";
  int route_id = 0;
  int64_t seed = 1;
  std::string pilot_name = "Tavro";
  std::string deliver_name = "Rerer";
  // The online sync, for "host" and "guest" (see RaceLink).
  void set_link(std::unique_ptr<RaceLink> link) { _link = std::move(link); }
  RaceLink* link() const { return _link.get(); }

  // --- roles -------------------------------------------------------------------------------
  bool is_sim_owner() const;
  bool human_pilot() const;
  bool human_deliver() const;
  bool online() const { return mode == "host" || mode == "guest"; }

  // --- state -------------------------------------------------------------------------------
  bool paused = false;
  bool started = false;
  bool finished = false;
  // Written by the online sync on "room" messages.
  bool partner_online = true;

  // --- owned model and links to the visual items (children of this race) -------------------
  std::unique_ptr<RaceSim> sim;
  std::unique_ptr<Bots> bot;
  const Route* route = nullptr;
  WorldView* world = nullptr;
  SnowLayer* snow = nullptr;
  eng::Layer* ui = nullptr;
  Hud* hud = nullptr;
  const Services& services() const { return _svc; }
  // Where the keyboard is read (the app's input by default; tests hand in their own).
  void set_keys(const eng::Input* keys) { _keys = keys; }

  // The pause overlay and the results screen while they are shown, else null.
  PauseOverlay* pause_overlay() const { return _pause; }
  ResultsScreen* results() const { return _results; }
  double count_clock() const { return _count; }
  double accumulator() const { return _acc; }

  // --- operations --------------------------------------------------------------------------
  void open_pause();
  void close_pause();
  // "room" and "r" messages from Main. A "room" message sets `partner_online` from Net's view of
  // the room (the partner is there and online); every message then goes to the link.
  void on_net(const protocol::ServerMessage& m);
  // The throw entry: a drag vector in HUD units (the HUD's release, the autoplay driver).
  void _on_throw(Vec2 v);
  // The pilot vector of the arrow keys and W, A, S, D, read by position.
  Vec2 _keyboard_pilot() const;

  // --- for the online sync -----------------------------------------------------------------
  // One event's effects: the world view, the sound, vibration, centre texts, the end.
  void _fx(const SimEvent& e);
  // Hands every queued simulation event to `_fx` (and, on the host, to the link), in order.
  void _drain_events();
  // The aim guide from a sled position.
  void _update_aim(Vec2 p);
  // A drag in HUD units as a world offset, at most RaceSim::RANGE long.
  static Vec2 _aim_offset(Vec2 v);
  // Gifts in hand as this device shows them (the guest counts pending throws as spent).
  int _gifts_shown() const;
  // Plays a sound when the sound service is linked.
  void play(std::string_view name, double pitch = 1.0, double vol_db = 0.0) const;

  // The action chosen on the pause overlay or the results screen: "again", "swap", "next",
  // "lobby" or "menu".
  eng::Signal<const std::string&> done;

  void update(double dt) override;

 protected:
  void scene_changed() override;

 private:
  void _build();
  void _countdown(double dt);
  void _run_sim(double dt);
  void _step_once();
  void _on_end(const RaceResult& res);
  void _show_results(const RaceResult& res, bool is_record);
  void _log(const SimEvent& e) const;
  void _vibrate(int ms) const;

  Services _svc;
  const eng::Input* _keys = nullptr;
  eng::Scene* _scene = nullptr;
  std::unique_ptr<RaceLink> _link;
  PauseOverlay* _pause = nullptr;
  ResultsScreen* _results = nullptr;
  bool _built = false;
  double _acc = 0.0;
  double _count = COUNT_START;
  int _last_count = 4;
};

}  // namespace tavro
