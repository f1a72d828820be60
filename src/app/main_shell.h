#pragma once
// `Main`, the root of the game's scene for the whole run. It holds the menu layer (10) with the
// one screen in front, and the toast layer (20) above everything (a toast sits on a pill where
// it covers no words, control or HUD part of what is shown); it wires each screen's notices
// to the next screen, starts local, solo and online races and acts on how they end, routes the
// relay server's messages to the lobby and to the running race, starts watched races (a ranked
// run's record from the relay, or the race just played) and answers the platform's back request. At
// any moment there is one menu screen or one race, never both; the one going away is freed at the
// end of the frame, so a handler may replace the very screen or race that called it. In a page
// the race's pictures arrive while the menu is up: a screen or race that needs them waits for
// them, with a toast meanwhile.
//
//   auto* shell = app.scene().root().add<tavro::Main>(services);   // shows the main menu
//   tavro::Main::find(app.scene())->start_local(tavro::RaceMode::SoloPilot, 0);

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "engine/color.h"
#include "engine/item.h"
#include "engine/layer.h"
#include "engine/pads.h"
#include "engine/system.h"
#include "engine/tween.h"
#include "engine/ui/label.h"
#include "engine/ui/screen_host.h"
#include "game/race.h"
#include "game/race_setup.h"
#include "game/world_sprites.h"
#include "protocol/messages.h"
#include "services/services.h"
#include "ui/main_menu.h"
#include "ui/menu_screen.h"

namespace tavro {

class Main : public eng::Item {
 public:
  static constexpr double TOAST_HOLD = 2.4;
  static constexpr double TOAST_FADE = 0.4;
  static constexpr float TOAST_PAD_X = 28;
  static constexpr float TOAST_PAD_Y = 10;
  static constexpr int SEED_MAX = 1000000;

  // Any link may be null: without an app there is no back request to take and quitting only
  // raises `quit_asked`; without a Net every request meets the no-connection toast.
  explicit Main(Services services);
  ~Main() override;

  // The shell under the scene's root, if there is one.
  static Main* find(eng::Scene& scene);

  void show_menu();
  // The route screen of a menu choice: `Solo` the practice one (with the roles), any other the
  // one for two players on this device.
  void show_routes(MenuChoice which);
  void show_online();
  // A join link's room: the lobby opens with its code and joins it as soon as the relay has
  // greeted this player (at once when it already has). A code that is not one is ignored.
  void join_by_link(const std::string& code);
  // A watch link's run (its "?assistir=" or TAVRO_WATCH): the ranking opens and the run is asked
  // for as soon as the relay has greeted this player, then watched as from its row. Text that is
  // no run's id is ignored.
  void watch_by_link(const std::string& id);
  // The ranking, on the tab of `route`.
  void show_ranking(int route = 0);
  // Asks the relay for the ranked run with this row id; its record starts a watched race when it
  // comes, and leaving that race comes back to the ranking.
  void watch_run(int id);
  // "COMPARTILHAR": the ranked run's watch link handed on by `sharer` (the share sheet, else the
  // clipboard), with a toast that says which, or shows the link when neither worked.
  void share_run(int id);
  std::function<eng::ShareWay(const std::string& url, const std::string& title)> sharer =
      eng::share_link;
  // The toast for a link handed on this way.
  static std::string share_toast(eng::ShareWay way, const std::string& link);
  // Sends a lobby request, or, without a connection, says so in a red toast and reconnects.
  void request(const protocol::ClientMessage& msg, const std::string& wait_text);
  // A local or solo race on `route` with a fresh seed; nothing when the route is not the game's.
  void start_local(RaceMode mode, int route);
  // The guided first race ("COMO JOGAR"). Leaving it, done or skipped, marks it done in the
  // settings and shows the main menu.
  void start_lesson();
  // The first launch: the guided race, unless the settings say it was done or skipped before.
  void first_launch();
  // Whether the races print their notable events (the unattended driver's trace).
  void set_event_log(bool on) { _log_events = on; }
  // Local races on this seed from now on, instead of the relay's or a random one (so two builds
  // can run the same race); such races count for the local best only. Every race's decoration
  // (smoke, snow, confetti, shake) then takes it as its seed too, so a tool gets the same
  // pictures twice.
  void set_fixed_seed(long long seed) { _fixed_seed = seed; }
  void toast(const std::string& t, eng::Color col = eng::colors::WHITE);
  // The platform's back request (Escape, a phone's back key, a controller's B): pauses the
  // race or, paused, resumes it; else goes to the screen in front, which says what back means
  // there.
  void back_request();
  // A controller's notice: B goes back, Start pauses or resumes a race (the widgets' gui moves
  // focus with the rest).
  void pad_event(const eng::PadEvent& e);
  // The window lost or regained the player (another window focused, minimised, a phone app in
  // the background): away, a race waits on its pause menu and the sound is silent until back.
  void focus_changed(bool focused);

  MenuScreen* screen() const { return _screen; }
  Race* race() const { return _race; }
  eng::Layer* ui() const { return _ui; }
  eng::Label* toast_label() const { return _toast; }
  // The last race started through `start_local`.
  const std::optional<RaceSetup>& last() const { return _last; }
  bool quit_asked() const { return _quit_asked; }

 protected:
  void scene_changed() override;

 private:
  friend class MainProbe;  // tests reach the private steps through it

  void _setup();
  void _set_screen(std::unique_ptr<MenuScreen> c);
  void _on_pick(MenuChoice w);
  void _show_settings();
  std::pair<std::string, std::string> _names_for(RaceMode mode) const;
  void _start_race(const RaceSetup& setup);
  // The decoration seed of the next race: the fixed seed, or a fresh one.
  std::uint64_t _fx_seed();
  void _end_race();
  void _on_race_done(RaceAction a);
  void _end_lesson();
  // The race just played, seen again from its record; leaving comes back to its results.
  void _watch_last_race();
  void _start_watch(const protocol::RunRecord& run);
  void _leave_watch();
  void _on_msg(const protocol::ServerMessage& m);
  void _online_start(const protocol::RaceStart& m);
  void _room_changed();
  void _quit();
  void _join_linked_room();
  void _watch_linked_run();
  // True when the game's files are not all there yet: `go` then runs once they are (the last
  // one asked for wins), and a toast says what the player waits for.
  bool _wait_for_files(std::function<void()> go);
  // Puts the toast where it covers no words, control or HUD part; a fresh toast looks anew.
  void _place_toast(bool fresh);

  Services _svc;
  UiKit _kit;
  bool _set_up = false;
  eng::Layer* _ui = nullptr;
  eng::ScreenHost* _host = nullptr;
  MenuScreen* _screen = nullptr;
  Race* _race = nullptr;
  eng::Layer* _toast_layer = nullptr;
  eng::Label* _toast = nullptr;
  eng::TweenHandle _toast_tw;
  std::optional<RaceSetup> _last;
  // The run asked for to be watched, and the ranking tab it was asked from.
  int _run_asked = 0;
  int _watch_route = 0;
  // A finished race set aside (out of the scene) while its record is watched.
  std::unique_ptr<eng::Item> _parked;
  std::unique_ptr<eng::Item> _retired;  // a watched race just left, freed on the next frame
  bool _log_events = false;
  std::optional<long long> _fixed_seed;
  // The run's chance: the seeds of races played offline and of every race's decoration.
  std::mt19937 _rng{std::random_device{}()};
  // The world's pictures, read while the menu is up, for every race of the run.
  WorldSprites _sprites;
  bool _quit_asked = false;
  std::string _linked_room;            // a join link's room, until its join is sent
  int _linked_run = 0;                 // a watch link's run, until it is asked for
  std::optional<int> _partner_id;      // the partner in the room at the last room update
  std::function<void()> _after_files;  // what waits for the game's files
  int _frames = 0;                     // frames seen, up to the world's pictures being read
};

}  // namespace tavro
