// The autoplay driver on its own: its switches from the environment, its silence when off, and a
// solo race it starts, steers, throws in and shoots, in a headless window.

#include "dev/autoplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/app.h"
#include "game/race.h"
#include "services/settings.h"
#include "support/relay_harness.h"
#include "ui/race_screen.h"

namespace tavro {
namespace {

using relay::testing::TempDir;

// Stands in for getenv: a key that is not in the map gives nullptr, as an unset variable would.
// The returned pointers are valid only while the map lives, which covers the whole from_env call.
AutoplayConfig config_of(const std::map<std::string, std::string>& vars) {
  return AutoplayConfig::from_env([&](const char* key) -> const char* {
    auto it = vars.find(key);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

TEST(AutoplayConfig, ReadsTheEnvironmentAndKeepsDefaultsForNonsense) {
  // The defaults are checked once here and then serve as the yardstick for the bad values below.
  const AutoplayConfig d = config_of({});
  EXPECT_FALSE(d.on);
  EXPECT_EQ(d.shots, "/tmp/tavro_shots");
  EXPECT_EQ(d.name, "Zelbo");
  EXPECT_EQ(d.plan, AutoplayConfig::Plan::Race);
  EXPECT_EQ(d.race_mode, RaceMode::SoloPilot);
  EXPECT_EQ(d.route, 0);
  EXPECT_DOUBLE_EQ(d.shot_every, 3.0);
  EXPECT_DOUBLE_EQ(d.test_secs, 60.0);

  const AutoplayConfig c = config_of({{"TAVRO_AUTOTEST", "1"},
                                      {"TAVRO_SHOTS", "/tmp/x"},
                                      {"TAVRO_NAME", "Ana"},
                                      {"TAVRO_LOG_EVENTS", "1"},
                                      {"TAVRO_SHOT_EVERY", "0.5"},
                                      {"TAVRO_MODE", "online_join"},
                                      {"TAVRO_CODE", "ABCD"},
                                      {"TAVRO_ROUTE", "2"},
                                      {"TAVRO_TEST_SECS", "12"},
                                      {"TAVRO_RECORD", "/tmp/race.json"}});
  EXPECT_TRUE(c.on);
  EXPECT_EQ(c.shots, "/tmp/x");
  EXPECT_EQ(c.name, "Ana");
  EXPECT_TRUE(c.log_events);
  EXPECT_DOUBLE_EQ(c.shot_every, 0.5);
  EXPECT_EQ(c.plan, AutoplayConfig::Plan::OnlineJoin);
  EXPECT_EQ(c.code, "ABCD");
  EXPECT_EQ(c.route, 2);
  EXPECT_DOUBLE_EQ(c.test_secs, 12.0);
  EXPECT_EQ(c.record, "/tmp/race.json");

  struct Case {
    const char* key;
    const char* value;
  };
  // One variable is set at a time, so the whole configuration must equal the defaults. The values
  // cover words, trailing text ("5s"), a fraction, numbers out of range and empty strings. "nan"
  // needs its own case because every ordered comparison with it is false, so a plain "<= 0" test
  // would let it through.
  for (const Case k :
       {Case{"TAVRO_AUTOTEST", "yes"}, Case{"TAVRO_SHOT_EVERY", "0"},
        Case{"TAVRO_SHOT_EVERY", "often"}, Case{"TAVRO_SHOT_EVERY", "nan"},
        Case{"TAVRO_ROUTE", "3"}, Case{"TAVRO_ROUTE", "1.5"}, Case{"TAVRO_ROUTE", "-1"},
        Case{"TAVRO_TEST_SECS", "5s"}, Case{"TAVRO_TEST_SECS", "-4"}, Case{"TAVRO_MODE", "host"},
        Case{"TAVRO_MODE", ""}, Case{"TAVRO_SHOTS", ""}}) {
    const AutoplayConfig bad = config_of({{k.key, k.value}});
    EXPECT_FALSE(bad.on) << k.key << "=" << k.value;
    EXPECT_EQ(bad.shots, d.shots);
    EXPECT_DOUBLE_EQ(bad.shot_every, d.shot_every) << k.value;
    EXPECT_EQ(bad.route, d.route) << k.value;
    EXPECT_DOUBLE_EQ(bad.test_secs, d.test_secs) << k.value;
    EXPECT_EQ(bad.plan, d.plan) << k.value;
    EXPECT_EQ(bad.race_mode, d.race_mode) << k.value;
  }
}

// With `on` left false, start() gets by without a scene and without services.
TEST(Autoplay, OffItWritesNothingAndSaysNothing) {
  TempDir dir;
  AutoplayConfig cfg;
  cfg.shots = dir.file("shots");
  Autoplay ap(cfg, {});
  int said = 0, started = 0, quit = 0;
  ap.print = [&](const std::string&) { ++said; };
  ap.quit = [&] { ++quit; };
  ap.shell.present = [] { return true; };
  ap.shell.start_local = [&](RaceMode, int) { ++started; };
  EXPECT_FALSE(ap.start(nullptr));
  // 100 seconds go well past the default 60-second run, so a driver that ignored its switch would
  // have had time to shoot and to quit.
  for (int i = 0; i < 100; ++i) ap.update(1.0);
  EXPECT_FALSE(std::filesystem::exists(cfg.shots));
  // The counters only go up, so a zero sum means that each of them is zero.
  EXPECT_EQ(said + started + quit, 0);
}

// A headless window with a race that the fake shell starts when asked.
class AutoplayRace : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::AppConfig a;
    a.width = 640;
    a.height = 360;
    std::string err;
    app = eng::App::create(a, &err);
    ASSERT_NE(app, nullptr) << err;
  }
  // Runs even when SetUp failed, hence the null check. The race is freed while the app that its
  // Services point to still exists.
  void TearDown() override {
    if (app) {
      app->scene().root().free_children();
      app->scene().end_frame();
    }
  }
  // Installs the callbacks before start(), so that they are in place when the driver begins its
  // plan. The driver gets the settings, while the race made below gets the app alone.
  Autoplay& driver(AutoplayConfig cfg) {
    cfg.on = true;
    ap = std::make_unique<Autoplay>(cfg, Services{app.get(), nullptr, &settings, nullptr});
    ap->print = [this](const std::string& l) { lines.push_back(l); };
    ap->shell.present = [] { return true; };
    ap->shell.start_local = [this](RaceMode mode, int route) {
      auto r = std::make_unique<Race>(RaceSetup::make(mode, route, 9).value(),
                                      Services{app.get(), nullptr, nullptr, nullptr},
                                      std::make_unique<RaceScreen>());
      // The scene's root owns the race; `race` is a borrowed pointer, null until the driver asks
      // for a start.
      race = static_cast<Race*>(app->scene().root().add_child(std::move(r)));
    };
    ap->shell.race = [this] { return race; };
    ap->start(&app->scene());
    return *ap;
  }

  // Members are destroyed in reverse order: the driver goes before the app and the settings it
  // points to, and the folder goes last.
  TempDir dir;
  Settings settings{dir.path()};
  std::unique_ptr<eng::App> app;
  std::unique_ptr<Autoplay> ap;
  Race* race = nullptr;
  std::vector<std::string> lines;
};

TEST_F(AutoplayRace, LocalRaceIsSteeredThrownInShotAndQuit) {
  AutoplayConfig cfg;
  // Two levels that do not exist yet, so the driver has to create the parent folder as well.
  cfg.shots = dir.file("deep/shots");
  cfg.race_mode = RaceMode::Local;
  cfg.route = 1;
  cfg.shot_every = 2.0;
  cfg.test_secs = 14.0;
  cfg.name = "Ana";
  Autoplay& a = driver(cfg);
  EXPECT_EQ(settings.player_name, "Ana");
  // At most 1200 frames, or 20 simulated seconds. The driver should quit at 14, so the limit only
  // stops the test from hanging if it does not.
  for (int i = 0; i < 60 * 20 && !app->quitting(); ++i) app->frame(1.0 / 60.0);
  ASSERT_TRUE(app->quitting());
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->mode(), RaceMode::Local);
  EXPECT_EQ(race->setup().route(), 1);
  // Steered by the bots through the joystick, and throwing through the race's entry.
  EXPECT_GT(race->sim()->pos.x, 2000.0f);
  EXPECT_GT(race->sim()->stats.throws, 0);
  // Shots at about 1, 3, 5, ... s, each with its line.
  ASSERT_EQ(a.shots(), 7);
  for (int i = 0; i < a.shots(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", i);
    EXPECT_TRUE(std::filesystem::exists(cfg.shots + "/" + name)) << name;
  }
  // Besides the shots, the driver told of the race once, when it appeared.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[autotest] race local"), 1);
  // Must come after the count above, since it also removes the race line. rfind with position 0
  // tests for a prefix.
  std::erase_if(lines, [](const std::string& l) { return l.rfind("[autotest] shot ", 0) != 0; });
  ASSERT_EQ(lines.size(), 7u);
  // The first shot's line has no race fields, which leaves two spaces before net=; the seventh
  // carries the race's own t= and over= as well.
  EXPECT_EQ(lines[0], "[autotest] shot 0 t=1.0  net=offline");
  EXPECT_NE(lines[6].find("[autotest] shot 6 t=13.0 t="), std::string::npos) << lines[6];
  EXPECT_NE(lines[6].find(" over=false net=offline"), std::string::npos) << lines[6];
}

}  // namespace
}  // namespace tavro
