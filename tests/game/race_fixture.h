#pragma once
// A Race in a scene of its own with a widget gui, no window: frames are run by hand with the
// frame time a test picks. The sound service is real (its voices tell which effect played last)
// and shared by every test; the settings live in a fresh temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/scene.h"
#include "engine/ui/gui.h"
#include "game/race.h"
#include "services/settings.h"
#include "services/sfx.h"
#include "support/race_probe.h"
#include "support/test_assets.h"
#include "ui/hud.h"
#include "ui/race_screen.h"

namespace tavro {

class RaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _mixer = new eng::Mixer();
    _sfx = new Sfx(*_mixer, 7);
  }
  static void TearDownTestSuite() {
    delete _sfx;
    delete _mixer;
    _sfx = nullptr;
    _mixer = nullptr;
  }

  void SetUp() override {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir = std::filesystem::path(::testing::TempDir()) / ("race_test_" + std::to_string(stamp));
    settings = std::make_unique<Settings>(dir);
  }
  void TearDown() override {
    gui.reset();
    scene.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Makes the race with the game's interface and runs its first frame of no time (it builds on
  // entering the scene).
  Race& start(const std::string& mode, int route = 0, int64_t seed = 5, bool log_events = false) {
    return start(RaceSetup::make(parse_race_mode(mode).value(), route, seed).value(), log_events);
  }
  Race& start(const RaceSetup& setup, bool log_events = false) {
    if (gui) gui.reset();
    scene = std::make_unique<eng::Scene>();
    gui = std::make_unique<eng::Gui>(*scene);
    Services svc = testing::with_assets();
    svc.sfx = _sfx;
    svc.settings = settings.get();
    auto ui = std::make_unique<RaceScreen>(svc, gui.get());
    screen = ui.get();
    actions.clear();
    auto r = std::make_unique<Race>(setup.with_event_log(log_events), svc, std::move(ui));
    race = static_cast<Race*>(scene->root().add_child(std::move(r)));
    race->done.connect([this](RaceAction a) { actions.push_back(a); });
    frame(0.0);
    return *race;
  }
  Hud& hud() { return *screen->hud(); }
  void frame(double dt) {
    scene->update(dt);
    scene->end_frame();
  }
  void frames(int n, double dt = Race::STEP) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  // Runs through the countdown: the race is started and has not stepped yet.
  void skip_countdown() {
    while (!race->started()) frame(Race::STEP);
  }

  // The effect the sound service started last, and a marker to tell whether anything played.
  static int plays() { return _sfx->next_voice(); }
  static const eng::Sound* last_sound() {
    int v = (_sfx->next_voice() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE;
    return _mixer->sound(_sfx->pool_voice(v));
  }
  static double last_pitch() {
    int v = (_sfx->next_voice() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE;
    return _mixer->pitch(_sfx->pool_voice(v));
  }
  static const eng::Sound* effect(SoundEffect e) { return _sfx->effect(e); }

  std::filesystem::path dir;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<eng::Scene> scene;
  std::unique_ptr<eng::Gui> gui;
  Race* race = nullptr;
  RaceScreen* screen = nullptr;
  std::vector<RaceAction> actions;

  static inline eng::Mixer* _mixer = nullptr;
  static inline Sfx* _sfx = nullptr;
};

}  // namespace tavro
