// The room's QR code as a phone's camera sees it on the screen. The room is drawn, by the engine's
// own rasteriser and by SDL's geometry calls, at every window size the layout test uses and on
// landscape phones of 740x360, 844x390 and 915x412 CSS px at device pixel ratios of 1, 2 and 3 (the
// browser's canvas has the CSS size times the ratio in pixels). A real reader (zbar) gets the join
// link back from the whole picture, and the code itself is whole pixels: every module a square of
// one size in pixels, each of its pixels paper or ink, inside a quiet zone of paper.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/screen_tour.h"
#include "engine/app.h"
#include "engine/render_fixture.h"
#include "services/qr_code.h"
#include "support/qr_reader.h"

namespace {

using tavro::QrCode;

struct Window {
  int w, h;   // CSS pixels, or window pixels at a ratio of 1
  int ratio;  // device pixels per CSS pixel
};

std::string name_of(const ::testing::TestParamInfo<Window>& p) {
  return std::to_string(p.param.w) + "x" + std::to_string(p.param.h) + "_at_" +
         std::to_string(p.param.ratio);
}

class RoomQr : public shell_test::ScreenTour, public ::testing::WithParamInterface<Window> {
 protected:
  RoomQr()
      : px{float(GetParam().w * GetParam().ratio), float(GetParam().h * GetParam().ratio)},
        picture(int(px.x), int(px.y)) {
    scene.set_view_size(eng::App::canvas_for(px));
    draw = [this] { picture.renderer().build(scene, px); };
  }

  void look(const std::string& what) override {
    frames(30);  // the screen settled
    eng::Label* link = shell_test::find_widget<eng::Label>(*main->screen(), [](eng::Label& l) {
      return l.text().find("?sala=") != std::string::npos;
    });
    if (!link) return;
    ++codes;
    const auto code = QrCode::encode(link->text());
    ASSERT_TRUE(code);
    eng::Widget* view = shell_test::find_widget<eng::Widget>(*main->screen(), [](eng::Widget& v) {
      return v.custom_min_size() ==
             eng::Vec2{tavro::OnlineLobby::QR_SIDE, tavro::OnlineLobby::QR_SIDE};
    });
    ASSERT_TRUE(view);
    // Drawn by the engine's rasteriser, then by SDL's own geometry calls, as a GPU would.
    for (bool sdl_draws : {false, true}) {
      const std::string how = what + (sdl_draws ? ", SDL drawing" : "");
      picture.renderer().set_own_raster(!sdl_draws);
      picture.render(scene);
      const int w = picture.width(), h = picture.height();
      EXPECT_EQ(qr_reader::read(w, h, [&](int x, int y) { return picture.at(x, y); }), link->text())
          << how << ": no reader finds the link in the picture";
      whole_pixels(*code, {view->to_global({0, 0}), view->size()}, how);
    }
    picture.renderer().set_own_raster(true);
  }

  // Within the view's rectangle: the dark modules' box, then every pixel against the code.
  void whole_pixels(const QrCode& code, const eng::Rect& units, const std::string& what) {
    const float k = px.y / scene.view_size().y;
    const int rx0 = int(units.x * k), ry0 = int(units.y * k);
    const int rx1 = int(std::ceil((units.x + units.w) * k)),
              ry1 = int(std::ceil((units.y + units.h) * k));
    const auto ink = eng::Rgba8::from(tavro::UiKit::INK);
    auto kind = [&](int x, int y) {
      const Rgba p = picture.at(x, y);
      if (p.r == 255 && p.g == 255 && p.b == 255) return 0;        // paper
      if (p.r == ink.r && p.g == ink.g && p.b == ink.b) return 1;  // ink
      return 2;
    };
    int x0 = rx1, y0 = ry1, x1 = rx0, y1 = ry0;
    for (int y = ry0; y < ry1; ++y)
      for (int x = rx0; x < rx1; ++x)
        if (kind(x, y) == 1) {
          x0 = std::min(x0, x), y0 = std::min(y0, y);
          x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    const int n = code.size(), m = (x1 - x0) / n;
    ASSERT_GT(m, 0) << what << ": no ink";
    EXPECT_EQ(x1 - x0, m * n) << what << ": the code is not a whole number of pixels a module";
    EXPECT_EQ(y1 - y0, m * n) << what << ": the code is not square";
    int wrong = 0;
    const int q = QrCode::QUIET * m;
    for (int y = y0 - q; y < y1 + q; ++y)
      for (int x = x0 - q; x < x1 + q; ++x) {
        const int mx = (x - x0 + q) / m - QrCode::QUIET, my = (y - y0 + q) / m - QrCode::QUIET;
        wrong += kind(x, y) != (code.dark(mx, my) ? 1 : 0);
      }
    EXPECT_EQ(wrong, 0) << what << ": pixels of the code (" << m << " a module, at " << x0 << ","
                        << y0 << ") that are neither its paper nor its ink";
  }

  eng::Vec2 px;
  RenderFixture picture;
  int codes = 0;
};

TEST_P(RoomQr, ARealReaderGetsTheLinkFromTheScreen) {
  tour_the_room();
  EXPECT_EQ(codes, 2) << "the room, alone and with a partner, shows its code";
}

INSTANTIATE_TEST_SUITE_P(Windows, RoomQr,
                         ::testing::Values(Window{1280, 720, 1}, Window{2400, 1080, 1},
                                           Window{1600, 720, 1}, Window{1024, 768, 1},
                                           Window{854, 480, 1}, Window{740, 360, 1},
                                           Window{740, 360, 2}, Window{740, 360, 3},
                                           Window{844, 390, 1}, Window{844, 390, 2},
                                           Window{844, 390, 3}, Window{915, 412, 1},
                                           Window{915, 412, 2}, Window{915, 412, 3}),
                         name_of);

}  // namespace
