// Every screen of the game at every window size a player may have, on desktops and on landscape
// phones (in CSS pixels, at device pixel ratios of 1, 2 and 3): nothing reaches outside the
// window, no two texts lie on each other, every control is at least a finger wide each way and
// every word large enough to read (see layout_faults), and a toast covers no words, control or
// HUD part.
#include "ui/screen_layout.h"

#include <string>

#include "app/screen_tour.h"
#include "engine/app.h"

namespace {

// A window of w x h points at `ratio` pixels a point: a desktop's (1) or a phone's browser's.
struct Size {
  int w, h;
  int ratio = 1;
};

std::string name_of(const ::testing::TestParamInfo<Size>& p) {
  return std::to_string(p.param.w) + "x" + std::to_string(p.param.h) +
         (p.param.ratio > 1 ? "_at" + std::to_string(p.param.ratio) : "");
}

class EveryScreen : public shell_test::ScreenTour, public ::testing::WithParamInterface<Size> {
 protected:
  EveryScreen() {
    const Size s = GetParam();
    const eng::Vec2 pt{float(s.w), float(s.h)}, px = pt * float(s.ratio);
    scene.set_view_size(eng::App::canvas_for(px));
    gui.set_display(px, {{0, 0}, px}, pt);
    settings.best["0"] = {1500, 2};
  }

  // Lays the screen out and looks at it as the player would.
  void look(const std::string& what) override {
    frames(3);
    for (const std::string& f :
         tavro::layout_faults(scene.root(), scene.view_size(), gui.points_per_unit()))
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

// The smallest landscape phone and two common ones.
INSTANTIATE_TEST_SUITE_P(Phones, EveryScreen,
                         ::testing::Values(Size{740, 360, 1}, Size{740, 360, 2}, Size{740, 360, 3},
                                           Size{844, 390, 1}, Size{844, 390, 2}, Size{844, 390, 3},
                                           Size{915, 412, 1}, Size{915, 412, 2}, Size{915, 412, 3}),
                         name_of);

}  // namespace
