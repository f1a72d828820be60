// Every screen's words at the densities players' screens have: each glyph a frame shows is the
// glyph its text laid out, drawn from the place of the glyph page that holds it (see
// support/glyph_check.h). At one, two and three pixels a unit (1280x720, 2560x1440, 3840x2160),
// at 3840x2400 (a 1280x800 window at a device pixel ratio of 3), and on landscape phones of
// 844x390 and 915x412 CSS pixels at a ratio of 3: the browser gives the game a canvas of CSS
// pixels times the ratio, which is the window size tested here.
#include <string>

#include "app/screen_tour.h"
#include "engine/app.h"
#include "engine/renderer.h"
#include "support/glyph_check.h"
#include "ui/screen_layout.h"

namespace {

struct Pixels {
  int w, h;
};

std::string name_of(const ::testing::TestParamInfo<Pixels>& p) {
  return std::to_string(p.param.w) + "x" + std::to_string(p.param.h);
}

class EveryScreenSharp : public shell_test::ScreenTour,
                         public ::testing::WithParamInterface<Pixels> {
 protected:
  EveryScreenSharp() : px{float(GetParam().w), float(GetParam().h)} {
    scene.set_view_size(eng::App::canvas_for(px));
    settings.best["0"] = {1500, 2};
    draw = [this] { renderer.build(scene, px); };
  }

  // The words a player reads at a point of the screen (in units), for a failure message.
  std::string text_at(eng::Vec2 at) {
    std::string best;
    float area = 1e30f;
    for (const tavro::ShownWidget& s : tavro::shown_widgets(scene.root())) {
      if (!s.text || !s.widget || !s.rect.contains(at) || s.rect.w * s.rect.h >= area) continue;
      if (auto* l = dynamic_cast<const eng::Label*>(s.widget)) best = l->text();
      if (auto* b = dynamic_cast<const eng::Button*>(s.widget)) best = b->text();
      area = s.rect.w * s.rect.h;
    }
    return best.empty() ? "drawn by itself" : "\"" + best + "\"";
  }

  void look(const std::string& what) override {
    frames(3);
    const auto diff = glyph_check::differences(scene, renderer, px);
    if (diff.empty()) return;
    const float k = px.y / scene.view_size().y;
    std::string where;
    for (std::size_t i = 0; i < diff.size() && i < 6; ++i) {
      const glyph_check::GlyphTriangle& g = diff[i].glyph;
      where += std::string("\n  ") + (diff[i].shown ? "wrong glyph shown" : "glyph missing") +
               " at " + std::to_string(int(g.x())) + "," + std::to_string(int(g.y())) + " px, " +
               text_at({g.x() / k, g.y() / k});
    }
    ADD_FAILURE() << what << ": " << diff.size()
                  << " glyph triangles differ from the same screen over a fresh atlas" << where;
  }

  eng::Vec2 px;
  eng::Renderer renderer{nullptr};
};

TEST_P(EveryScreenSharp, EveryGlyphIsTheOneItsTextLaidOut) {
  tour_every_screen();
}

TEST_P(EveryScreenSharp, TheRoomsGlyphsAreTheOnesItsTextsLaidOut) {
  tour_the_room();
}

INSTANTIATE_TEST_SUITE_P(Densities, EveryScreenSharp,
                         ::testing::Values(Pixels{1280, 720}, Pixels{2560, 1440},
                                           Pixels{3840, 2160}, Pixels{3840, 2400},
                                           Pixels{2532, 1170}, Pixels{2745, 1236}),
                         name_of);

}  // namespace
