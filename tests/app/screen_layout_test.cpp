// Every screen of the game at every window size a player may have: nothing reaches outside the
// window, no two texts lie on each other, and a toast covers no words, control or HUD part.
#include "ui/screen_layout.h"

#include <string>

#include "app/screen_tour.h"
#include "engine/app.h"

namespace {

struct Size {
  int w, h;
};

std::string name_of(const ::testing::TestParamInfo<Size>& p) {
  return std::to_string(p.param.w) + "x" + std::to_string(p.param.h);
}

class EveryScreen : public shell_test::ScreenTour, public ::testing::WithParamInterface<Size> {
 protected:
  EveryScreen() {
    scene.set_view_size(eng::App::canvas_for({float(GetParam().w), float(GetParam().h)}));
    settings.best["0"] = {1500, 2};
  }

  // Lays the screen out and looks at it as the player would.
  void look(const std::string& what) override {
    frames(3);
    for (const std::string& f : tavro::layout_faults(scene.root(), scene.view_size()))
      ADD_FAILURE() << what << ": " << f;
    // A toast keeps clear of everything else shown.
    eng::Label* t = main->toast_label();
    if (t->alpha() <= 0.0f) return;
    for (const tavro::ShownWidget& s : tavro::shown_widgets(scene.root(), t->parent()))
      if (!s.backing && s.rect.intersects(t->rect()))
        ADD_FAILURE() << what << ": the toast \"" << t->text() << "\" covers something at "
                      << s.rect.x << "," << s.rect.y << " " << s.rect.w << "x" << s.rect.h;
  }
};

TEST_P(EveryScreen, FitsTheWindowWithNoTextOnText) {
  tour_every_screen();
}

TEST_P(EveryScreen, TheRoomFitsTheWindowForBothPlayers) {
  tour_the_room();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryScreen,
                         ::testing::Values(Size{1280, 720}, Size{2400, 1080}, Size{1600, 720},
                                           Size{1024, 768}, Size{854, 480}),
                         name_of);

}  // namespace
