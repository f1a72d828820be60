#pragma once
// The unattended driver: with TAVRO_AUTOTEST=1 in the environment the game plays itself. It opens
// a chosen screen or starts a chosen race 1.5 s after launch, plays whatever role the local player
// holds with its own bots (steering through the HUD's joystick vector, throwing through the race's
// throw entry, exactly as a player's drag would), saves a numbered screenshot every few seconds
// with a one-line summary on standard output, and quits after a set time. Online it creates a
// room (and starts the race once a partner is in) or joins one by its code, and then plays its
// side of the race like any other. Without the switch it does nothing at all: no folder, no file,
// no line.
//
// Besides the shots it prints a line whenever something a player would notice changes: the
// connection's state, a race appearing, the race's overlay or sign, the results (with the
// guest's view age and lag, p50 and p99 over the race), the pause menu opening or closing, the
// guided race's step (`[autotest] lesson STEP waiting=0/1 again=0/1`), so a test of two copies
// can read what each side showed.
//
// It reaches the shell through `AutoplayShell`, a handful of links that main.cpp fills from Main,
// so the driver runs (and is tested) without the whole program.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/signal.h"
#include "game/lesson_cue.h"
#include "game/race_setup.h"
#include "rules/bots.h"
#include "services/services.h"
#include "ui/main_menu.h"

namespace eng {
class Scene;
}

namespace tavro {

class Race;

// The driver's switches, from the environment.
struct AutoplayConfig {
  bool on = false;
  std::string shots = "/tmp/tavro_shots";
  std::string name = "Zelbo";
  bool log_events = false;
  double shot_every = 3.0;
  // What the driver does at the start (TAVRO_MODE): stay on the menu ("menu"), open the solo
  // route screen ("routes"), create or join a room ("online_create", "online_join"), play the
  // guided first race through ("lesson": each step as its coach asks, a wrong throw first where
  // a step allows another try, and the run ends once its last card has shown) or start a race of
  // `race_mode` ("local", "solo_pilot", "solo_deliver").
  enum class Plan { Menu, Routes, OnlineCreate, OnlineJoin, Lesson, Race };
  Plan plan = Plan::Race;
  RaceMode race_mode = RaceMode::SoloPilot;
  std::string code;
  int route = 0;
  double test_secs = 60.0;
  // TAVRO_HEARTBEAT=1: a line at the end with the frames drawn, the longest wall-clock gap
  // between two of them and the most processor time the game's thread spent between two, so a
  // harness can tell a game that kept drawing from one that froze, and a freeze of the game's
  // own making (work) from one of a busy machine's (the gap without the work).
  bool heartbeat = false;
  // TAVRO_RECORD: where the record of every race this device ran is saved when it ends (each
  // race's over the last's), for `tavro-sim --verify`; empty: not saved.
  std::string record;
  // A shorter race clock for the races it plays (TAVRO_RACE_SECS); 0 keeps the rules' own.
  double race_secs = 0.0;
  // TAVRO_HANDS=1: the driver starts the race but leaves the controls to a person's hands (or a
  // harness's synthetic touches), and prints the controls whenever they change.
  bool hands = false;
  // TAVRO_SEED: the seed of every local race it starts, so two builds can run the same race; a
  // race on a fixed seed is never one the ranking takes.
  std::optional<long long> seed;

  // Reads the TAVRO_* variables through `lookup` (std::getenv by default). Unset or empty ones
  // keep their defaults, and so do numbers that do not read as sensible numbers.
  static AutoplayConfig from_env(const std::function<const char*(const char*)>& lookup = {});
};

// What the driver asks of the shell; any link may be empty.
struct AutoplayShell {
  // Whether the shell's root node exists yet.
  std::function<bool()> present;
  std::function<void(MenuChoice which)> show_routes;
  std::function<void()> show_online;
  std::function<void(RaceMode mode, int route)> start_local;
  std::function<void()> start_lesson;
  // The race on screen, or null.
  std::function<Race*()> race;
};

class Autoplay {
 public:
  static constexpr double START_AFTER = 1.5;
  static constexpr double FIRST_SHOT = 1.0;
  static constexpr double ROOM_PRINT_AFTER = 3.0;
  static constexpr double ROOM_START_AFTER = 4.0;
  static constexpr int BOT_SEED = 5;
  // How long the guided race's last card shows before a "lesson" run ends.
  static constexpr double LESSON_END_HOLD = 1.5;

  Autoplay(AutoplayConfig config, Services services);

  AutoplayShell shell;
  // Writes one screenshot; by default the app's. Returns false when it could not.
  std::function<bool(const std::string& path)> save_shot;
  // Ends the program; by default the app's quit.
  std::function<void()> quit;
  // One line of the driver's trace; by default standard output.
  std::function<void(const std::string& line)> print;

  // When switched on: makes the screenshot folder, names the player and hooks the driver to the
  // scene's frame. Returns whether it is on.
  bool start(eng::Scene* scene);
  // One frame of dt seconds (the scene's frame notice calls it).
  void update(double dt);

  bool on() const { return _cfg.on; }
  const AutoplayConfig& config() const { return _cfg; }
  double elapsed() const { return _elapsed; }
  int shots() const { return _shot; }
  bool started() const { return _started; }
  // The part of a shot line about the race: empty when none runs.
  static std::string race_summary(const Race* race);

 private:
  void _shoot();
  void _begin();
  void _follow_room();
  void _play(Race& race, double dt);
  void _show_hands(Race& race);
  void _say(const std::string& line) const;
  void _save_record(const Race& race);
  void _beat();
  void _watch(Race& race, double dt);
  // The guided first race, played as its coach asks.
  void _coached(Race& race);

  AutoplayConfig _cfg;
  Services _svc;
  std::optional<Bots> _bots;
  bool _record_saved = false;  // the race on screen has ended and its record is saved
  double _elapsed = 0.0;
  double _next_shot = FIRST_SHOT;
  int _shot = 0;
  bool _started = false;
  bool _start_sent = false;
  bool _room_printed = false;
  // Wall-clock seconds of the last frame (steady clock; negative before the first), the longest
  // gap seen and the frames counted, for the heartbeat.
  double _last_wall = -1.0;
  double _worst_gap = 0.0;
  // The same in the thread's processor time.
  double _last_cpu = -1.0;
  double _worst_work = 0.0;
  long _frames = 0;
  // What the driver last told of the race on screen, so it tells each change once.
  const Race* _seen_race = nullptr;
  std::string _seen_waiting, _seen_notice;
  bool _seen_results = false;
  bool _seen_paused = false;
  bool _seen_going = false;
  std::string _seen_hands;
  std::optional<LessonCue> _seen_cue;
  bool _missed_once = false;  // a wrong throw was made, to see the step wait again
  bool _rounding = false;     // the rock's step waited: steering round it
  std::optional<double> _lesson_done_at;
  std::vector<double> _view_ages;
  std::vector<double> _view_lags;
  eng::Tracker _tracker;
};

}  // namespace tavro
