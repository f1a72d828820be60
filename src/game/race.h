#pragma once
// One race as the player plays it. Whoever starts a race makes it from a RaceSetup, hands it its
// services and its user interface (a RaceUi: the HUD, pause overlay and results), adds it to the
// scene and listens to `done`. On entering the scene the race builds its route and simulation,
// the bots, the world view, the falling snow and its interface layer, which it gives to the UI;
// it counts "3", "2", "1", "VAI!" and then, every frame, advances the simulation in fixed steps of
// 1/60 s from an accumulator (a long frame counts as 0.1 s at most), with the pilot's input taken
// from the keyboard, a game controller, the UI's joystick or the bot, and throws from the UI's
// drag, a controller or the bot, depending on the mode. A controller (see `pad_for`) steers with
// its left stick or d-pad; the deliverer's aims with the right stick (the world shows the aim as
// for a drag, and keeps the last aim once the stick is let go) and throws with the right trigger
// or shoulder button. After every step, and after every server message, it drains the
// simulation's events once, in order, into its effects: the world view's, then the sounds, the
// buzz of the role it concerns (its controller's rumble, else the handheld's vibration) and the
// big centre messages.
//
// The end ("end" event) records the best result, reports the race to the server, plays the jingle
// and, 1.2 s later, shows the results; their buttons, and the pause overlay's, come out as
// `done(action)`.
//
// Online races (host and guest) run through a RaceLink that the online sync attaches before the
// race enters the scene (`set_link`). The race calls it at fixed points and the link never calls
// back: every event drained on the host, the end of every host simulation frame (snapshot send),
// the host's end, the guest's frame (which mirrors instead of stepping), the guest's throws
// (predicted) and every server message that `Main` forwards. Events the link puts into the
// simulation (a partner's throw on the host, the host's events replayed on the guest's mirror)
// wait there for the race's drain. Without a link a host race runs like a local pilot race with
// no partner throws, and a guest race stands still after its countdown.
//
// A watched race (RaceMode::Watch) takes every step from its setup's record (RecordPlayer), so
// it shows the same events at the same steps as the race that was played; nobody steers or
// throws. It can be paused, played at twice its speed and left (`done(Menu)`); it records no
// best, reports nothing and, at its end, shows no results but stays on its last moment. A record
// whose replay meets an error before the end (a throw the race refuses, an input it would have
// written otherwise) stops there: WATCH_FAILED_TEXT, and only the way out.
//
// The guided first race (its setup's `lesson()`) runs on the lesson's own route with a `Lesson`
// coaching it: the race holds still while a step waits for its gesture, goes back when a try
// went wrong, and tells its interface what the coach asks (`RaceUi::show_lesson`); at its end it
// records and reports nothing and shows the coach's last card instead of the results.
//
// Services may be empty links: a race without sound, settings or network plays silently, records
// nothing and reports nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/item.h"
#include "engine/signal.h"
#include "game/lesson.h"
#include "game/race_setup.h"
#include "game/race_ui.h"
#include "protocol/messages.h"
#include "rules/bots.h"
#include "rules/race_replay.h"
#include "rules/race_sim.h"
#include "rules/sim_event.h"
#include "rules/vec2.h"
#include "services/effect_synth.h"
#include "services/services.h"

namespace eng {
class Input;
class Pads;
class Layer;
class Scene;
}  // namespace eng

namespace tavro {

class WorldView;
class WorldSprites;
class SnowLayer;

// The online side of a race, supplied by the online sync. Every hook has a do-nothing default.
class RaceLink {
 public:
  virtual ~RaceLink() = default;
  // The race has built its simulation (on entering the scene); `net` may be null.
  virtual void attached(RaceSim& /*sim*/, Net* /*net*/) {}
  // A server message forwarded by Main ("room" and "r"), after the race took in the room's news.
  virtual void on_net(const protocol::ServerMessage& /*m*/) {}
  // Host: one drained event, after the race's effects (queue it for the partner).
  virtual void event_drained(const SimEvent& /*e*/) {}
  // Host: the end of every simulation frame, also while waiting and after the end (snapshots).
  virtual void after_sim_frame(double /*dt*/) {}
  // Host: the "end" event, before the result is recorded (flush snapshot and queue at once, send
  // the server its "end" message with the race's record).
  virtual void host_end(const RaceResult& /*res*/, const RaceRecord& /*record*/) {}
  // Guest: the frame after the countdown, instead of stepping the simulation: moves the mirror.
  // False while there is nothing to show yet.
  virtual bool mirror_frame(double /*dt*/) { return false; }
  // Guest: a throw that passed the race's own checks (started, not over); from is the mirrored
  // sled, to the aimed point. True when the link predicted and relayed it, false when refused.
  virtual bool guest_throw(Vec2 /*from*/, Vec2 /*to*/) { return false; }
  // Guest: predicted throws not yet decided by the host (they count as spent gifts).
  virtual int pending_throws() const { return 0; }
  // Guest: houses shown delivered before the host's verdict, by house id, with the gift's id.
  virtual std::map<int, int> pending_houses() const { return {}; }
  // The stream between the devices carries less than it should (both sides show it).
  virtual bool slow_link() const { return false; }
  // Guest: how far the view shown lags the newest snapshot that arrived, counting the time since
  // it arrived, in seconds; negative while nothing is shown.
  virtual double view_age() const { return -1.0; }
  // Guest: how far the view shown is behind the newest snapshot it holds, in seconds (the part
  // of the view's age this device could shorten: the rest is waiting for the next one to come);
  // negative while nothing is shown.
  virtual double view_lag() const { return -1.0; }
  // Host: payloads sent before the race ended, and how often the stream's rate changed (the
  // figures of a race); negative elsewhere.
  virtual int snapshots_sent() const { return -1; }
  virtual int rate_changes() const { return -1; }
  // Guest: the host's race began again from its start (the host's app was started again).
  virtual bool partner_started_again() const { return false; }
  // Guest: own throws forgotten without the host's answer; negative elsewhere.
  virtual int unanswered_throws() const { return -1; }
};

class Race : public eng::Item {
 public:
  static constexpr double STEP = 1.0 / 60.0;
  static constexpr double SNAP_EVERY = 0.05;
  static constexpr double DELAY = 0.1;
  static constexpr float AIM_K = 1.9f;
  // A controller's stick counts from this far off centre; its trigger fires past half way.
  static constexpr float STICK_DEAD = 0.2f;
  static constexpr float TRIGGER_FIRE = 0.5f;
  // The most race time one frame may add to the accumulator.
  static constexpr double MAX_FRAME = 0.1;
  static constexpr double COUNT_START = 3.6;
  static constexpr double CLEAR_DELAY = 0.7;
  static constexpr double RESULTS_DELAY = 1.2;
  static constexpr const char* WAITING_TEXT = "Esperando o parceiro voltar...";
  static constexpr const char* OFFLINE_TEXT = "Sem conexão. Reconectando...";
  static constexpr const char* SLOW_TEXT = "Conexão lenta";
  // The sign over a race whose room is gone: its result stays on this device alone.
  static constexpr const char* ALONE_TEXT = "Resultado guardado só neste aparelho";
  static constexpr const char* WATCH_FAILED_TEXT = "Não foi possível continuar esta corrida.";

  // `ui` may be null: the race then runs with no interface at all.
  explicit Race(RaceSetup setup, Services services = {}, std::unique_ptr<RaceUi> ui = nullptr);
  ~Race() override;

  // --- wiring, before the race enters the scene ------------------------------------------
  // The online sync, for host and guest races (see RaceLink).
  void set_link(std::unique_ptr<RaceLink> link) { _link = std::move(link); }
  // Where the keyboard is read (the app's input by default; tests hand in their own).
  void set_keys(const eng::Input* keys) { _keys = keys; }
  // Where the game controllers are read (the app's by default; tests hand in their own).
  void set_pads(const eng::Pads* pads) { _pads = pads; }
  // The world's pictures read ahead for the run (the shell's); without them the race reads its
  // own.
  void set_sprites(WorldSprites* sprites) { _sprites = sprites; }
  // Shortens the race's clock (a driver that plays many whole races); before the start only, and
  // never a watched race's.
  void limit_time(double secs);

  // --- what it is ----------------------------------------------------------------------------
  const RaceSetup& setup() const { return _setup; }
  RaceMode mode() const { return _setup.mode(); }
  bool online() const { return _setup.online(); }
  bool pilot_here() const { return pilots_here(mode()); }
  bool deliverer_here() const { return delivers_here(mode()); }
  // Every mode but the guest's steps its own simulation.
  bool is_sim_owner() const { return mode() != RaceMode::Guest; }
  bool watching() const { return mode() == RaceMode::Watch; }

  // --- where it stands -------------------------------------------------------------------------
  bool started() const { return _started; }
  bool finished() const { return _finished; }
  bool paused() const { return _paused; }
  // Whether the online partner is in the room and connected (the last "room" message).
  bool partner_online() const { return _partner_online; }
  // Whether this device's own connection is up (always, for a race without a network).
  bool link_up() const;
  // What the dimmed overlay says (an absent partner, this device offline), and the small sign
  // over the race (a slow link); empty when nothing is shown.
  const std::string& waiting_text() const { return _waiting; }
  const std::string& notice_text() const { return _notice; }
  bool results_shown() const { return _results_shown; }
  const RaceLink* link() const { return _link.get(); }
  // The simulation, and its world view; null until the race has entered the scene.
  const RaceSim* sim() const { return _sim; }
  const WorldView* world() const { return _world; }
  RaceUi& ui() const { return *_ui; }
  double count_clock() const { return _count; }
  // A watched race's speed: 1 or 2 steps of the record per 1/60 s.
  int watch_speed() const { return _speed; }
  // The player of a watched race's record; null for any other race (or before the scene).
  const RecordPlayer* player() const { return _player.get(); }
  double accumulator() const { return _acc; }
  // The guided first race's coach; null for any other race.
  const Lesson* lesson() const { return _lesson.get(); }

  // --- the player's doors ----------------------------------------------------------------------
  void open_pause();
  void close_pause();
  // The throw entry: a drag vector in HUD units (the UI's release, a driver's finger).
  void throw_drag(Vec2 v);
  // A watched race's controls, as its buttons press them.
  void watch_control(WatchControl c);
  // "room" and "r" messages from Main. A "room" message sets `partner_online` from Net's view of
  // the room (the partner is there and online); every message then goes to the link, and what
  // the link added to the simulation is drained at once.
  void on_net(const protocol::ServerMessage& m);
  // The relay's "ack" of a report: this race's own, naming the run it became, lets its results
  // share that run.
  void on_ack(const protocol::ReportAck& ack);
  // An online race whose pair is gone for good (the relay let this player's place, or the
  // partner's, expire): it ends now, as far as it got, its result kept as this route's local best
  // and reported nowhere (no ranking would take it), under ALONE_TEXT. Nothing for a race that
  // has ended already.
  void end_alone();

  // A drag in HUD units as a world offset, at most RaceSim::RANGE long; and the drag that aims
  // at a world offset (within range).
  static Vec2 aim_offset(Vec2 v);
  static Vec2 drag_for(Vec2 offset);

  // The action chosen on the pause overlay or the results screen.
  eng::Signal<RaceAction> done;
  // "COMPARTILHAR" on the results of a ranked race: the run's id.
  eng::Signal<int> share;

  void update(double dt) override;

 protected:
  void scene_changed() override;

 private:
  friend class RaceProbe;  // tests reach the effects and the state through it

  void _build();
  void _countdown(double dt);
  void _run_sim(double dt);
  void _mirror(double dt);
  void _step_once();
  Vec2 _keyboard_pilot() const;
  Vec2 _pad_pilot() const;
  // The deliverer's controller, once a frame: its aim, and a throw on a fresh pull.
  void _pad_deliver();
  int _pad(Role r) const;
  void _drain_events();
  void _fx(const SimEvent& e);
  void _update_aim(Vec2 p);
  // The world view's frame, told first what the interface covers.
  void _view_frame(double dt);
  void _show_status(const char* waiting);
  int _gifts_shown() const;
  void _center(const std::string& big, const std::string& small,
               const eng::Color& col = eng::Color::hex("ffd84a"));
  void _on_end(const RaceResult& res);
  void _show_results(const RaceResult& res, bool is_record);
  void _show_watch() const;
  void _watch_failed();
  void _log(const SimEvent& e) const;
  // The guided first race (race_lesson.cpp): what the coach asks now, told to the interface when
  // it changed, and how this device's player makes a role's gestures.
  void _coach();
  Gesture _gesture(Role role) const;
  // A buzz for the player of `role` on this device: their controller's rumble, else the
  // handheld's vibration; nothing when vibration is switched off.
  void _buzz(Role role, int ms) const;
  void play(SoundEffect e, double pitch = 1.0, double vol_db = 0.0) const;

  const RaceSetup _setup;
  Services _svc;
  std::unique_ptr<RaceUi> _ui;
  const eng::Input* _keys = nullptr;
  const eng::Pads* _pads = nullptr;
  WorldSprites* _sprites = nullptr;
  // The deliverer's controller: aiming with the stick now, the drag it stands for (kept after
  // the stick is let go), and whether the throw button or trigger was held last frame.
  bool _pad_aiming = false;
  eng::Vec2 _pad_aim;
  bool _pad_fire_held = true;
  eng::Scene* _scene = nullptr;
  std::unique_ptr<RaceLink> _link;

  // The simulation: the race's own, or the one a watched race's player steps.
  std::unique_ptr<RaceSim> _own_sim;
  std::unique_ptr<RecordPlayer> _player;
  RaceSim* _sim = nullptr;
  std::unique_ptr<Bots> _bot;
  std::string _report_id;  // this race's report to the ranking, if it made one
  std::unique_ptr<Lesson> _lesson;
  std::optional<LessonCue> _cue;  // the last told
  WorldView* _world = nullptr;
  SnowLayer* _snow = nullptr;

  bool _built = false;
  bool _paused = false;
  bool _started = false;
  bool _finished = false;
  bool _results_shown = false;
  bool _partner_online = true;
  bool _alone = false;  // ended by `end_alone`
  double _acc = 0.0;
  double _count = COUNT_START;
  int _last_count = 4;
  // The small line under the centre message, which the countdown keeps under its numbers.
  std::string _center_sub;
  std::string _waiting;
  std::string _notice;
  double _time_limit = 0.0;  // 0: the rules' own
  int _speed = 1;
};

}  // namespace tavro
