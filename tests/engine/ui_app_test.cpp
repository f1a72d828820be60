// The gui over a real (headless) app: SDL's mouse, touch and text events travel through the
// app's input to the widgets, and widgets stop what they take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/layer.h"
#include "engine/text/font.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/text_entry.h"

namespace {

// Pushes made-up SDL events into the queue and runs a frame, so that they pass through the app's
// input and the gui to widgets on a layer. The tests then look at what the widgets did, whether
// the event was marked as handled, and in which order the listeners heard it. Events take effect
// only when frame() runs, and one frame is run first so that new widgets are laid out before they
// are hit.
class UiApp : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::AppConfig cfg;
    cfg.vsync = false;
    app = eng::App::create(cfg);
    ASSERT_TRUE(app);
    gui = std::make_unique<eng::Gui>(*app);
    // Static, so the font is read once and outlives every test; the theme holds only a raw pointer
    // to it.
    static std::unique_ptr<eng::Font> font =
        eng::Font::load(std::string(TAVRO_SOURCE_DIR) + "/assets/fonts/Nunito.ttf").font;
    theme.default_font = {font.get(), 800};
    gui->set_theme(&theme);
    layer = app->scene().root().add<eng::Layer>(10);
  }
  void TearDown() override {
    // The gui is built on the app, so it has to go first.
    gui.reset();
    app.reset();
  }

  void mouse_button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    // A real mouse: SDL marks mouse events it makes from touches with SDL_TOUCH_MOUSEID instead.
    e.button.which = 0;
    SDL_PushEvent(&e);
  }
  // The left button at (units, units) of the canvas, in window pixels.
  void press_at(bool down, float units) {
    int wx = 0, wy = 0;
    SDL_GetWindowSize(app->window(), &wx, &wy);
    // Scales canvas units to window pixels: in a window half as wide as the canvas, 50 becomes 25.
    // The same value serves for x and y, so the point lies on the diagonal.
    const int px = int(units * float(wx) / app->canvas_size().x);
    mouse_button(down, px, px);
  }
  // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels.
  void finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 3;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
  void typed(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event starts zeroed and the last byte is never written, so the text stays terminated;
    // longer text would be cut.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
  }
  void frame() { app->frame(1.0 / 60.0); }

  std::unique_ptr<eng::App> app;
  std::unique_ptr<eng::Gui> gui;
  eng::Theme theme;
  eng::Layer* layer = nullptr;
};

TEST_F(UiApp, MouseAndFingersPressButtonsAndTypingReachesTheEntry) {
  const eng::Vec2 view = app->canvas_size();
  auto* b = layer->add<eng::Button>("OK");
  b->set_rect({0, 0, view.x / 2, view.y / 2});
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  auto* entry = layer->add<eng::TextEntry>();
  // The button fills the top left quarter and the entry the bottom right one, so a quarter of the
  // window hits the first and 0.8 the second.
  entry->set_rect({view.x / 2, view.y / 2, view.x / 2, view.y / 2});
  frame();

  int wx = 0, wy = 0;
  SDL_GetWindowSize(app->window(), &wx, &wy);
  mouse_button(true, wx / 4, wy / 4);
  mouse_button(false, wx / 4, wy / 4);
  frame();
  EXPECT_EQ(presses, 1);

  mouse_button(true, wx / 4, wy / 4, SDL_BUTTON_RIGHT);
  mouse_button(false, wx / 4, wy / 4, SDL_BUTTON_RIGHT);
  frame();
  EXPECT_EQ(presses, 1) << "the right button does not press";

  finger(SDL_FINGERDOWN, 0.2f, 0.2f);
  finger(SDL_FINGERUP, 0.2f, 0.2f);
  frame();
  EXPECT_EQ(presses, 2);

  finger(SDL_FINGERDOWN, 0.8f, 0.8f);
  finger(SDL_FINGERUP, 0.8f, 0.8f);
  frame();
  ASSERT_TRUE(entry->has_focus());
  EXPECT_TRUE(app->input().text_input_active()) << "focus asks the platform for typed text";
  typed("Olá");
  frame();
  EXPECT_EQ(entry->text(), "Olá");

  mouse_button(true, wx / 4, wy / 4);
  mouse_button(false, wx / 4, wy / 4);
  // Pressing elsewhere takes the focus from the entry, and typed text is switched off with it.
  frame();
  EXPECT_FALSE(entry->has_focus());
  EXPECT_FALSE(app->input().text_input_active());
}

TEST_F(UiApp, WidgetsMarkWhatTheyTakeAsHandled) {
  auto* b = layer->add<eng::Button>("OK");
  b->set_rect({0, 0, 100, 100});
  frame();
  int handled = 0, free = 0;
  // Connected after the gui: sees the gui's verdict.
  app->input().pointer.connect([&](const eng::PointerEvent& e) { ++(e.handled ? handled : free); });
  press_at(true, 50);
  press_at(false, 50);
  // 600 lies far outside the 100 unit button, so no widget takes this press or its release.
  press_at(true, 600);
  press_at(false, 600);
  frame();
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(free, 2);
}

TEST_F(UiApp, BeneathHearsEachEventOnceAfterTheWidgetsWhoeverConnectedFirst) {
  // Connected to the input before the gui, as game code made early would be.
  std::vector<std::string> order;
  app->input().pointer.connect([&](const eng::PointerEvent&) { order.push_back("input"); });
  // A new gui connects to the input after the handler above, which puts that handler first in
  // line.
  gui = std::make_unique<eng::Gui>(*app);
  auto* b = layer->add<eng::Button>("OK");
  b->set_rect({0, 0, 100, 100});
  b->pressed.connect([&] { order.push_back("button"); });
  frame();
  std::vector<bool> taken;
  gui->beneath.connect([&](const eng::PointerEvent&, bool t) {
    order.push_back("beneath");
    taken.push_back(t);
  });
  press_at(true, 50);
  press_at(false, 50);
  press_at(true, 600);
  frame();
  // Press and release on the button are taken, and the press at 600 is not; beneath still hears
  // all three.
  EXPECT_EQ(taken, (std::vector<bool>{true, true, false}));
  // The button's own notice (on release) comes before the game hears that release.
  const std::vector<std::string> want = {"input",   "beneath", "input",  "button",
                                         "beneath", "input",   "beneath"};
  EXPECT_EQ(order, want);
}

}  // namespace
