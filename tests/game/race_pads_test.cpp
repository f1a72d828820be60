// Game controllers in a race, through SDL's virtual joystick: who plays which role with how many
// pads, the left stick and d-pad steering, the right stick aiming with the world's guide and the
// trigger throwing, pads unplugged and plugged in mid-race, and rumble for the role's player.
#include <memory>

#include "engine/input.h"
#include "game/world_view.h"
#include "race_fixture.h"
#include "support/virtual_pad.h"
#include "ui/hud.h"

namespace tavro {
namespace {

using testpad::VirtualPad;

TEST(PadRoles, FirstPadPilotsSecondDeliversAndAloneThePadPlaysThisDevicesRole) {
  struct Case {
    RaceMode mode;
    int pads;
    int pilot, deliverer;
  };
  const Case cases[] = {
      {RaceMode::Local, 0, -1, -1},      {RaceMode::Local, 1, 0, -1},
      {RaceMode::Local, 2, 0, 1},        {RaceMode::Local, 3, 0, 1},
      {RaceMode::SoloPilot, 1, 0, -1},   {RaceMode::SoloPilot, 2, 0, -1},
      {RaceMode::SoloDeliver, 1, -1, 0}, {RaceMode::SoloDeliver, 2, -1, 0},
      {RaceMode::Host, 2, 0, -1},        {RaceMode::Guest, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.mode)) + " with " + std::to_string(c.pads));
    EXPECT_EQ(pad_for(c.mode, Role::Pilot, c.pads), c.pilot);
    EXPECT_EQ(pad_for(c.mode, Role::Deliverer, c.pads), c.deliverer);
  }
}

class RacePads : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    std::string err;
    ASSERT_TRUE(eng::Pads::start_subsystem(&err)) << err;
  }
  void TearDown() override {
    pads.clear();
    pump();
    input.pads().close_all();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    RaceTest::TearDown();
  }
  VirtualPad& plug() {
    pads.push_back(std::make_unique<VirtualPad>());
    EXPECT_TRUE(pads.back()->ok()) << pads.back()->error;
    pump();
    return *pads.back();
  }
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) input.handle(e);
  }
  // Frames as the app runs them: the pads' news first, then the scene.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      pump();
      frame(Race::STEP);
    }
  }
  Race& begin(const char* mode) {
    Race& r = start(mode);
    r.set_pads(&input.pads());
    skip_countdown();
    return r;
  }
  Vec2 aim_dir() const {
    const WorldView* w = race->world();
    Vec2 d = w->aim_to - w->aim_from;
    return d * (1.0 / d.length());
  }

  eng::Input input;
  std::vector<std::unique_ptr<VirtualPad>> pads;
};

TEST_F(RacePads, TheLeftStickOrTheDpadSteersAndASmallTiltIsNothing) {
  VirtualPad& pad = plug();
  begin("solo_pilot");
  pad.stick(true, 1.0f, 0.0f);
  tick(3);
  EXPECT_NEAR(race->sim()->pilot_in.x, 1.0, 1e-9);
  pad.stick(true, 0.1f, -0.15f);  // a resting stick's drift
  tick(3);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{0, 0}));
  pad.stick(true, -0.6f, 0.0f);
  tick(3);
  EXPECT_NEAR(race->sim()->pilot_in.x, -0.5, 1.0 / 16) << "the dead zone is taken off the range";
  pad.stick(true, 0, 0);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  tick(3);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{0, -1}));
}

TEST_F(RacePads, TheSecondPadAimsWithTheGuideAndThrowsOnAFreshPull) {
  plug();
  VirtualPad& deliverer = plug();
  begin("local");
  tick(30);
  EXPECT_FALSE(race->world()->aim_on);
  deliverer.stick(false, 0.0f, -1.0f);  // straight up the screen
  tick(2);
  ASSERT_TRUE(race->world()->aim_on) << "the aim shows as for a drag";
  EXPECT_NEAR(aim_dir().y, -1.0, 1e-3);
  EXPECT_NEAR((race->world()->aim_to - race->world()->aim_from).length(), RaceSim::RANGE, 1e-3)
      << "full tilt reaches as far as a gift flies";
  deliverer.stick(false, 0.7f, 0.7f);
  tick(2);
  EXPECT_NEAR(aim_dir().x, std::sqrt(0.5), 1e-3);
  const int gifts = race->sim()->gifts;
  deliverer.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
  tick(3);
  EXPECT_EQ(race->sim()->gifts, gifts - 1) << "one pull, one gift, however long it is held";
  deliverer.stick(false, 0, 0);  // let go: the last aim stays for the next throw
  deliverer.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -1.0f);
  tick(int(RaceSim::COOLDOWN / Race::STEP) + 1);  // the next gift is in hand
  EXPECT_FALSE(race->world()->aim_on);
  deliverer.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  tick(2);
  EXPECT_EQ(race->sim()->gifts, gifts - 2) << "the shoulder button throws too";
}

// The deliverer's hint says how this player aims: a drag, or the stick and trigger of the pad
// that delivers, from the moment it is plugged in to the moment it is pulled out.
TEST_F(RacePads, TheAimHintNamesThePadOnlyWhileOneDelivers) {
  begin("solo_deliver");
  tick(2);
  EXPECT_STREQ(screen->hud()->aim_hint(), Hud::HINT_AIM);
  plug();
  tick(2);
  EXPECT_STREQ(screen->hud()->aim_hint(), Hud::HINT_AIM_PAD);
  pads.clear();
  tick(2);
  EXPECT_STREQ(screen->hud()->aim_hint(), Hud::HINT_AIM);
}

TEST_F(RacePads, OnePadOnOneDeviceOnlyPilotsAndAPullHeldFromBeforeTheStartThrowsNothing) {
  VirtualPad& pad = plug();
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
  pad.stick(false, 1.0f, 0.0f);
  begin("local");
  tick(10);
  EXPECT_FALSE(race->world()->aim_on);
  EXPECT_EQ(race->sim()->gifts, RaceSim::START_GIFTS);
  // Alone against the bot as the deliverer, the same pad throws, but only on a new pull.
  pads.clear();
  pump();
  VirtualPad& again = plug();
  again.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
  again.stick(false, 1.0f, 0.0f);
  begin("solo_deliver");
  tick(10);
  EXPECT_TRUE(race->world()->aim_on);
  EXPECT_EQ(race->sim()->gifts, RaceSim::START_GIFTS);
  again.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -1.0f);
  tick(1);
  again.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
  tick(1);
  EXPECT_EQ(race->sim()->gifts, RaceSim::START_GIFTS - 1);
}

TEST_F(RacePads, PadsUnpluggedAndPluggedInMidRaceTakeOverTheirRoles) {
  VirtualPad& first = plug();
  begin("local");
  first.stick(true, 1.0f, 0.0f);
  tick(3);
  EXPECT_NEAR(race->sim()->pilot_in.x, 1.0, 1e-9);
  first.unplug();
  tick(3);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{0, 0})) << "a pulled pad steers no more";
  VirtualPad& second = plug();
  second.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  tick(3);
  EXPECT_EQ(race->sim()->pilot_in, (Vec2{-1, 0})) << "the new pad takes the free first slot";
  VirtualPad& third = plug();
  third.stick(false, -1.0f, 0.0f);
  tick(2);
  EXPECT_TRUE(race->world()->aim_on) << "a second pad plugged in mid-race delivers";
}

TEST_F(RacePads, RumbleGoesToThePadOfThePlayerItConcerns) {
  VirtualPad& pilot = plug();
  VirtualPad& deliverer = plug();
  begin("local");
  SimEvent crash{EventKind::Crash};
  SimEvent deliver{EventKind::Deliver};
  RaceProbe::fx(*race, crash);
  EXPECT_EQ(pilot.rumbles, 1);
  EXPECT_EQ(deliverer.rumbles, 0);
  RaceProbe::fx(*race, deliver);
  EXPECT_EQ(pilot.rumbles, 1);
  EXPECT_EQ(deliverer.rumbles, 1);
  for (EventKind k : {EventKind::Splash, EventKind::BallHit}) RaceProbe::fx(*race, SimEvent{k});
  EXPECT_EQ(pilot.rumbles, 3);
  settings->vibration = false;
  RaceProbe::fx(*race, crash);
  RaceProbe::fx(*race, deliver);
  EXPECT_EQ(pilot.rumbles, 3) << "switched off in the settings: no rumble";
  EXPECT_EQ(deliverer.rumbles, 1);
}

}  // namespace
}  // namespace tavro
