#pragma once
// The race's user interface as the game shows it: the HUD on the race's interface layer, the
// pause overlay and the results screen over it. It is the RaceUi a race is handed by whoever
// makes it (the shell, the screenshot tool, tests), and it keeps the HUD hidden while the overlay
// or the results are up.
//
//   auto race = std::make_unique<Race>(setup, services,
//                                      std::make_unique<RaceScreen>(services, gui));

#include "game/race_ui.h"
#include "services/services.h"

namespace eng {
class Gui;
}

namespace tavro {

class Hud;
class LessonCoach;
class PauseOverlay;
class ResultsScreen;
class Sfx;
class WatchBar;

class RaceScreen : public RaceUi {
 public:
  // The services' sound plays the HUD's clicks and last-seconds ticks, their files give the
  // screens' fonts and pictures; the HUD follows the pointer of `gui` (after its widgets). A gui
  // may be null: a HUD without one is driven by hand.
  explicit RaceScreen(Services services = {}, eng::Gui* gui = nullptr);
  ~RaceScreen() override;

  void attach(eng::Layer& layer, const RaceSim& sim, const RaceSetup& setup) override;
  RaceControls controls() const override;
  void steer(eng::Vec2 v) override;
  void hold_aim(bool on, eng::Vec2 v) override;
  void show_center(const std::string& big, const std::string& small,
                   const eng::Color& col) override;
  void set_waiting(const std::string& text) override;
  void set_notice(const std::string& text) override;
  void set_aim_by_pad(bool pad) override;
  void release_touches() override;
  void show_pause(bool online) override;
  void hide_pause() override;
  void show_results(const RaceResult& res, const RaceSetup& setup, bool is_record) override;
  void show_watch(bool paused, int speed, bool over) override;
  void show_watch_failed() override;
  void show_lesson(const LessonCue& cue) override;
  void show_ranked(int run) override;
  std::vector<eng::Rect> covered() const override;

  // The parts on screen: the HUD once attached, the overlay and the results while shown.
  Hud* hud() const { return _hud; }
  PauseOverlay* pause_overlay() const { return _pause; }
  ResultsScreen* results() const { return _results; }
  // A watched race's controls, once attached.
  WatchBar* watch_bar() const { return _watch; }
  // The guided first race's coach, once its first cue came.
  LessonCoach* coach() const { return _coach; }

 private:
  Services _svc;
  eng::Gui* _gui;
  eng::Layer* _layer = nullptr;
  Hud* _hud = nullptr;
  PauseOverlay* _pause = nullptr;
  ResultsScreen* _results = nullptr;
  WatchBar* _watch = nullptr;
  LessonCoach* _coach = nullptr;
  int _ranked = 0;  // the run the race became, for results not shown yet
  eng::Tracker _tracker;
};

}  // namespace tavro
