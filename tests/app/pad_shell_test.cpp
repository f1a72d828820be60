// A controller through the whole program's input path (SDL's virtual joystick, the app's event
// pump, the widgets' gui and the shell): plugged in on the menu, its d-pad and stick move the
// focus ring, A presses, B goes back, Start pauses and resumes a race, and pulling it out
// mid-race leaves the game running.
#include <gtest/gtest.h>

#include <memory>

#include "engine/app.h"
#include "support/shell_fixture.h"
#include "support/virtual_pad.h"

namespace {

using shell_test::Kind;
using testpad::VirtualPad;

class PadShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // A headless window never has the focus, and SDL holds back a pad's news from a program
    // that has none.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    std::string err;
    app = eng::App::create({}, &err);
    ASSERT_TRUE(app) << err;
    gui = std::make_unique<eng::Gui>(*app);
    dir = shell_test::fresh_dir("pad");
    settings = std::make_unique<tavro::Settings>(dir);
    settings->player_name = "Zelbo";
    net = std::make_unique<tavro::Net>(tavro::testing::config("ws://127.0.0.1:9/ws", "Zelbo"));
    tavro::Services svc{app.get(), nullptr, settings.get(), net.get(),
                        &tavro::testing::test_assets()};
    main = app->scene().root().add<tavro::Main>(svc);
    frames(3);
  }
  void TearDown() override {
    pad.reset();
    frames(1);
    if (app) {
      app->scene().root().free_children();
      app->scene().end_frame();
    }
    gui.reset();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) app->frame(1.0 / 60);
  }
  // A press and release, a frame each, as a thumb does it.
  void press(SDL_GameControllerButton b) {
    pad->button(b, true);
    frames(1);
    pad->button(b, false);
    frames(1);
  }
  std::string focused() const {
    auto* b = dynamic_cast<eng::Button*>(gui->focus());
    return b ? b->text() : "-";
  }
  Kind kind() const { return shell_test::kind_of(main->screen()); }

  std::unique_ptr<eng::App> app;
  std::unique_ptr<eng::Gui> gui;
  std::filesystem::path dir;
  std::unique_ptr<tavro::Settings> settings;
  std::unique_ptr<tavro::Net> net;
  tavro::Main* main = nullptr;
  std::unique_ptr<VirtualPad> pad;
};

TEST_F(PadShell, APadPluggedInOnTheMenuNavigatesPressesAndGoesBack) {
  pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->ok()) << pad->error;
  frames(2);
  ASSERT_EQ(app->input().pads().count(), 1);

  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // the ring appears on the first choice
  EXPECT_EQ(focused(), "JOGAR JUNTOS · MESMO CELULAR");
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(focused(), "JOGAR ONLINE COM UM AMIGO");
  pad->stick(true, 0.0f, 1.0f);  // the left stick pushed down, then let go
  frames(1);
  pad->stick(true, 0.0f, 0.0f);
  frames(1);
  EXPECT_EQ(focused(), "TREINAR COM O REDI-RIV");
  press(SDL_CONTROLLER_BUTTON_A);
  ASSERT_EQ(kind(), Kind::ROUTES);
  frames(10);
  auto* routes = static_cast<tavro::RouteScreen*>(main->screen());
  EXPECT_EQ(gui->focus(), routes->card(0)) << "the new screen's first choice has the ring";
  press(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(kind(), Kind::MENU);
  EXPECT_FALSE(main->quit_asked());
}

TEST_F(PadShell, StartPausesAndResumesARaceAndAPulledPadLeavesItRunning) {
  pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->ok()) << pad->error;
  frames(2);
  press(SDL_CONTROLLER_BUTTON_A);  // focus shows on the first choice
  press(SDL_CONTROLLER_BUTTON_A);  // and opens the routes of one device
  ASSERT_EQ(kind(), Kind::ROUTES);
  frames(10);
  press(SDL_CONTROLLER_BUTTON_A);  // the first route
  ASSERT_NE(main->race(), nullptr);
  EXPECT_EQ(main->race()->mode(), tavro::RaceMode::Local);
  frames(5);
  press(SDL_CONTROLLER_BUTTON_START);
  EXPECT_TRUE(main->race()->paused());
  press(SDL_CONTROLLER_BUTTON_START);
  EXPECT_FALSE(main->race()->paused());
  press(SDL_CONTROLLER_BUTTON_B);
  EXPECT_TRUE(main->race()->paused());
  frames(10);
  EXPECT_EQ(focused(), "CONTINUAR");
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_FALSE(main->race()->paused());

  pad.reset();  // pulled out mid-race
  frames(5);
  EXPECT_EQ(app->input().pads().count(), 0);
  ASSERT_NE(main->race(), nullptr);
  EXPECT_FALSE(main->race()->paused());
}

}  // namespace
