// Kit widgets drawn by the software renderer and read back: faces, disabled look, stars and the
// backdrop's dark left edge land where the layout put them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../engine/render_fixture.h"
#include "engine/ui/center_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "support/test_assets.h"
#include "ui/ui_kit.h"

namespace {

using tavro::UiKit;

void expect_near(Rgba got, eng::Color want, int tol, const char* what) {
  const auto w = eng::Rgba8::from(want);
  EXPECT_NEAR(got.r, w.r, tol) << what;
  EXPECT_NEAR(got.g, w.g, tol) << what;
  EXPECT_NEAR(got.b, w.b, tol) << what;
}

TEST(UiKitRender, ButtonsStarsAndBackdropShowTheirColours) {
  const UiKit kit(tavro::testing::with_assets());
  RenderFixture fx(640, 360);
  eng::Gui gui(fx.scene);
  gui.set_theme(&kit.theme());
  auto* screen = fx.scene.root().add<eng::Widget>();
  screen->set_full_rect();
  screen->add_widget(kit.backdrop(0.0f));
  auto* center = screen->add<eng::CenterBox>();
  center->set_full_rect();
  auto col = UiKit::vbox(16);
  auto* go = col->add_widget(kit.button("JOGAR", UiKit::YELLOW));
  auto* off = col->add_widget(kit.button("SAIR", UiKit::RED));
  off->set_disabled(true);
  auto* stars = col->add_widget(std::make_unique<tavro::Stars>(2, 16.0f));
  stars->set_h_flags(eng::Align::Center);
  center->add_widget(std::move(col));
  gui.layout();
  gui.layout();
  fx.render();

  auto at = [&](eng::Widget* w, eng::Vec2 local) {
    eng::Vec2 p = w->to_global(local);
    return fx.at(int(p.x), int(p.y));
  };
  // Faces, sampled left of the text and above the lower edge.
  expect_near(at(go, {14, 20}), UiKit::YELLOW, 3, "yellow face");
  expect_near(at(go, {14, go->size().y - 3}), UiKit::YELLOW.darkened(0.35f), 3, "its lower edge");
  expect_near(at(off, {14, 20}), eng::lerp(UiKit::RED, UiKit::NAVY2, 0.72f), 3, "disabled face");
  // Stars: the first two filled, the third faint over the picture.
  expect_near(at(stars, {17.6f, 17.6f}), UiKit::YELLOW, 3, "first star");
  expect_near(at(stars, {52.8f, 17.6f}), UiKit::YELLOW, 3, "second star");
  Rgba faint = at(stars, {88.0f, 17.6f});
  EXPECT_LT(std::abs(faint.r - faint.b), 120) << "the third star is not yellow";
  // The backdrop's left edge is nearly the shade's navy.
  Rgba edge = fx.at(1, 180);
  EXPECT_LT(edge.r, 40);
  EXPECT_LT(edge.g, 45);
  EXPECT_LT(edge.b, 80);

  // A pause-style dimming over everything: drawn (and survived) by the software renderer, which
  // falls over on large plain rectangles batched with pictures.
  Rgba before = at(go, {14, 20});
  auto* dim = screen->add<eng::ColorRect>(eng::Color{0.03f, 0.05f, 0.15f, 0.6f});
  dim->set_full_rect();
  gui.layout();
  fx.render();
  Rgba after = at(go, {14, 20});
  EXPECT_LT(after.r, before.r / 2 + 10);
  EXPECT_LT(after.g, before.g / 2 + 10);
}

}  // namespace
