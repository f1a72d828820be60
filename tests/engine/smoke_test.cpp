/*
 * Draws several shapes through one item's draw callback, renders a single frame and saves it as a
 * picture; the check is on the count of items drawn, not on pixels.
 */
#include <gtest/gtest.h>

#include "engine/item.h"
#include "engine/style_box.h"
#include "render_fixture.h"

TEST(Smoke, Draws) {
  RenderFixture f(400, 300);
  auto* it = f.scene.root().add();
  it->set_draw([](eng::Canvas& c) {
    eng::Vec2 star[10];
    for (int i = 0; i < 10; ++i) {
      // Ten corners 36 degrees apart, radius 45 for even i and 20 for odd, make five points.
      float a = -eng::PI / 2 + i * eng::PI / 5;
      float r = i % 2 ? 20.0f : 45.0f;
      star[i] = eng::Vec2{80, 80} + eng::Vec2::from_angle(a) * r;
    }
    c.polygon(star, eng::Color::hex("ffd84a"));
    c.circle({200, 80}, 40, eng::Color::hex("e8384f"));
    c.arc({320, 80}, 40, 0, eng::TAU, 28, {1, 1, 1, 1}, 8);
    eng::Vec2 pl[] = {{20, 200}, {80, 150}, {140, 230}, {200, 160}};
    c.polyline(pl, {0.3f, 0.8f, 1, 1}, 10);
    eng::StyleBox box(eng::Color::hex("2fb36b"), 18);
    box.set_border(3, {1, 1, 1, 0.5f}).set_shadow({0, 0, 0, 0.5f}, 12, {0, 6});
    c.style_box({240, 170, 140, 100}, box);
    // Scaling y by 0.5 turns the circle of radius 30 into an ellipse 60 by 30.
    c.set_transform({100, 260}, 0.0f, {1, 0.5f});
    c.circle({0, 0}, 30, {0.6f, 0.3f, 1, 1});
    c.reset_transform();
  });
  f.scene.set_clear_color(eng::Color::hex("1d3270"));
  f.render();
  f.save("/tmp/smoke.png");
  EXPECT_GT(f.renderer().stats().items_drawn, 0);
}
