// The race loop: the countdown, the fixed steps, the inputs of each mode, pause and throws.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input.h"
#include "game/world_view.h"
#include "race_fixture.h"
#include "rules/bots.h"
#include "rules/route.h"

namespace tavro {
namespace {

using RaceLoop = RaceTest;

TEST_F(RaceLoop, CountdownShowsThreeTwoOneGoAndStartsOnTime) {
  int m0 = plays();
  start("local");  // its first frame (of no time) is the first countdown frame
  // "3" with a tick at creation, and again with a second tick on the first countdown frame.
  EXPECT_EQ((plays() - m0 + Sfx::POOL_SIZE) % Sfx::POOL_SIZE, 2);
  EXPECT_EQ(hud().center_text(), "3");
  EXPECT_EQ(hud().sub_text(), "Esquerda pilota o trenó · Direita lança os presentes");
  EXPECT_EQ(last_sound(), effect(SoundEffect::Tick));

  struct Seen {
    double at;
    std::string text;
    const eng::Sound* sound;
  };
  std::vector<Seen> seen;
  std::string last = "3";
  int marker = plays();
  double t = 0.0;
  // Frames of exactly 1/60 s until the race starts; note every change of the centre text.
  for (int i = 0; i < 400 && !race->started(); ++i) {
    frame(Race::STEP);
    t += Race::STEP;
    if (hud().center_text() != last || plays() != marker) {
      seen.push_back({t, hud().center_text(), last_sound()});
      last = hud().center_text();
      marker = plays();
    }
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].text, "2");
  EXPECT_NEAR(seen[0].at, 1.0, Race::STEP * 1.01);
  EXPECT_EQ(seen[1].text, "1");
  EXPECT_NEAR(seen[1].at, 2.0, Race::STEP * 1.01);
  EXPECT_EQ(seen[2].text, "VAI!");
  EXPECT_NEAR(seen[2].at, 3.0, Race::STEP * 1.01);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(seen[i].sound, effect(SoundEffect::Tick)) << i;
  EXPECT_EQ(seen[2].sound, effect(SoundEffect::Go));
  // The intro stays under the numbers and goes with "VAI!".
  EXPECT_EQ(hud().sub_text(), "");
  // The frame that starts the race does not step it.
  EXPECT_TRUE(race->started());
  EXPECT_EQ(race->sim()->t, 0.0);
  frame(Race::STEP);
  EXPECT_NEAR(race->sim()->t, Race::STEP, 1e-9);
  // The centre clears 0.7 s after the start.
  frames(40);
  EXPECT_EQ(hud().center_text(), "VAI!");
  frames(3);
  EXPECT_EQ(hud().center_text(), "");
}

TEST_F(RaceLoop, FixedStepsFromTheAccumulatorWithLongFramesClamped) {
  start("solo_deliver");
  skip_countdown();
  struct Case {
    double dt;
    int steps;
  };
  // 60 fps: one step a frame; 30 fps: two; a 0.5 s stall: six (0.1 s), the rest dropped.
  for (Case c : {Case{1.0 / 60.0, 1}, Case{1.0 / 30.0, 2}, Case{0.5, 6}}) {
    double t0 = race->sim()->t;
    frame(c.dt);
    EXPECT_EQ(std::lround((race->sim()->t - t0) / Race::STEP), c.steps) << c.dt;
    EXPECT_LT(race->accumulator(), Race::STEP);
    EXPECT_GE(race->accumulator(), 0.0);
  }
}

TEST_F(RaceLoop, SoloDeliverIsPilotedByTheBotFromTheFirstStep) {
  start("solo_deliver", 1, 9);
  skip_countdown();
  hud().pilot_vec = {1, 1};  // a finger on the pilot's side must change nothing
  RaceSim twin(Route::create(1, 9));
  Bots bot(9);
  for (int i = 0; i < 240; ++i) {
    frame(Race::STEP);
    twin.pilot_in = bot.pilot_input(twin, Race::STEP);
    twin.step(Race::STEP);
    twin.events.clear();
  }
  EXPECT_EQ(race->sim()->pos, twin.pos);
  EXPECT_EQ(race->sim()->vel, twin.vel);
}

TEST_F(RaceLoop, SoloPilotGetsTheBotsThrowsAndSteersByTheJoystick) {
  start("solo_pilot", 0, 3);
  skip_countdown();
  hud().pilot_vec = {0, 0.5f};
  frame(Race::STEP);
  EXPECT_FLOAT_EQ(race->sim()->pilot_in.y, 0.5f);
  for (int i = 0; i < 60 * 40 && race->sim()->stats.throws == 0; ++i) frame(Race::STEP);
  EXPECT_GT(race->sim()->stats.throws, 0);
}

TEST_F(RaceLoop, KeyboardReplacesTheJoystickUnlessItsKeysCancel) {
  eng::Input keys;
  auto key = [&](SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    keys.handle(e);
  };
  start("local");
  race->set_keys(&keys);
  skip_countdown();
  hud().pilot_vec = {1, 1};
  key(SDL_SCANCODE_UP, true);
  frame(Race::STEP);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{0, -1}));  // both axes come from the keys
  key(SDL_SCANCODE_UP, false);
  key(SDL_SCANCODE_A, true);
  key(SDL_SCANCODE_D, true);
  frame(Race::STEP);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{1, 1}));  // left and right cancel: the joystick steers
  key(SDL_SCANCODE_A, false);
  key(SDL_SCANCODE_S, true);
  frame(Race::STEP);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{1, 1}));  // D and S: a diagonal, not normalised
}

TEST_F(RaceLoop, LocalPauseFreezesCountdownAndRaceButNotOnline) {
  start("local");
  frames(30);
  race->open_pause();
  double count = race->count_clock();
  frames(120);
  EXPECT_EQ(race->count_clock(), count);
  EXPECT_FALSE(race->started());
  race->close_pause();
  skip_countdown();
  frames(30);
  race->open_pause();
  double t = race->sim()->t;
  Vec2 pos = race->sim()->pos;
  frames(120);
  EXPECT_EQ(race->sim()->t, t);
  EXPECT_EQ(race->sim()->pos, pos);

  // On the host the overlay stops nothing: the start is not delayed.
  TearDown();
  SetUp();
  start("host");
  race->open_pause();
  frames(200);
  EXPECT_TRUE(race->started());
  EXPECT_GT(race->sim()->t, 0.0);
}

TEST_F(RaceLoop, ThrowsOnlyOnceStartedAndARefusalSoundsAMiss) {
  start("local");
  int marker = plays();
  race->throw_drag({120, 0});
  EXPECT_EQ(race->sim()->gifts, RaceSim::START_GIFTS);
  EXPECT_EQ(plays(), marker);  // dropped without a sound
  skip_countdown();
  race->throw_drag({120, 0});
  EXPECT_EQ(race->sim()->gifts, RaceSim::START_GIFTS - 1);
  race->throw_drag({120, 0});  // inside the cool-down
  EXPECT_EQ(race->sim()->gifts, RaceSim::START_GIFTS - 1);
  EXPECT_EQ(last_sound(), effect(SoundEffect::Miss));
  EXPECT_NEAR(last_pitch(), 0.7, 0.7 * 0.05);
  frame(Race::STEP);  // the accepted throw's event brings its sound
  EXPECT_EQ(race->sim()->flights.size(), 1u);
}

TEST_F(RaceLoop, HudDragOnTheRightHalfThrowsAtTheAimedPoint) {
  start("local");
  skip_countdown();
  frame(Race::STEP);
  Hud& hud = this->hud();
  eng::Vec2 sz = hud.size();
  ASSERT_GT(sz.x, 0);
  eng::Vec2 p0{sz.x * 0.75f, sz.y * 0.5f};
  EXPECT_TRUE(hud.touch_press(2, p0));
  hud.touch_drag(2, p0 + eng::Vec2{100, -40});
  frame(Race::STEP);
  EXPECT_TRUE(race->world()->aim_on);
  Vec2 from = race->sim()->pos;
  hud.touch_release(2);
  ASSERT_EQ(race->sim()->flights.size(), 1u);
  Vec2 expect = from + Race::aim_offset({100, -40});
  EXPECT_NEAR(race->sim()->flights[0].to.x, expect.x, 0.01);
  EXPECT_NEAR(race->sim()->flights[0].to.y, expect.y, 0.01);
}

TEST_F(RaceLoop, AimOffsetFollowsTheDragAndStopsAtTheRange) {
  Vec2 a = Race::aim_offset({170, 0});
  Vec2 b = Race::aim_offset({340, 0});
  EXPECT_NEAR(a.x, RaceSim::RANGE, 0.5);
  EXPECT_NEAR(b.x, RaceSim::RANGE, 1e-3);
  EXPECT_EQ(b.y, 0.0f);
  Vec2 c = Race::aim_offset({0, -50});
  EXPECT_NEAR(c.y, -50 * Race::AIM_K / WorldView::ZOOM, 1e-3);
}

TEST_F(RaceLoop, OnlineModesWithoutTheirLinkDoNotCrash) {
  for (const char* mode : {"host", "guest"}) {
    start(mode);
    frames(60 * 5);
    race->throw_drag({100, 0});
    race->on_net(tavro::protocol::RoomUpdate{});
    frames(10);
    EXPECT_TRUE(race->started()) << mode;
    EXPECT_EQ(hud().pilot_enabled, std::string(mode) == "host");
    EXPECT_EQ(hud().deliver_enabled, std::string(mode) == "guest");
    TearDown();
    SetUp();
  }
}

TEST_F(RaceLoop, HostWaitsForAnAbsentPartner) {
  start("host");
  skip_countdown();
  RaceProbe::set_partner_online(*race, false);
  frames(30);
  EXPECT_EQ(race->sim()->t, 0.0);
  EXPECT_EQ(hud().waiting, Race::WAITING_TEXT);
  RaceProbe::set_partner_online(*race, true);
  frame(Race::STEP);
  EXPECT_GT(race->sim()->t, 0.0);
  EXPECT_EQ(hud().waiting, "");
}

}  // namespace
}  // namespace tavro
