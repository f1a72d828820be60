// The UI kit: the looks its factories give (button text by luminance, disabled face, label
// outline and shadow), the star widget, safe margins, the shared theme and the ringed disc.
#include "ui/ui_kit.h"

#include <gtest/gtest.h>

#include "engine/audio/mixer.h"
#include "engine/canvas.h"
#include "engine/image.h"
#include "engine/scene.h"
#include "engine/ui/gui.h"
#include "services/sfx.h"
#include "support/test_assets.h"

namespace {

using eng::Button;
using eng::Color;
using tavro::UiKit;

// gtest builds a new fixture for each test, so every test starts with a kit of its own. The kit is
// const: the factories, fonts and theme used here must all work through a const kit.
class UiKitTest : public ::testing::Test {
 protected:
  const UiKit kit{tavro::testing::with_assets()};
};

// Compares the four channels, alpha included, within 1e-4, which leaves room for float rounding in
// lerp, lightened and darkened. These are EXPECTs, so one wrong channel doesn't hide the others;
// `what` names the part in the failure.
void expect_color(const Color& got, const Color& want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1e-4) << what;
  EXPECT_NEAR(got.g, want.g, 1e-4) << what;
  EXPECT_NEAR(got.b, want.b, 1e-4) << what;
  EXPECT_NEAR(got.a, want.a, 1e-4) << what;
}

TEST_F(UiKitTest, ButtonTextIsDarkOnLightColoursAndOutlinedWhiteOnDarkOnes) {
  struct Case {
    const char* name;
    Color color;
    bool light;
  };
  // The switch to dark text has to fall between green and yellow: green, at 0.571, still takes
  // white, while yellow, at 0.839, takes INK.
  const Case cases[] = {{"YELLOW", UiKit::YELLOW, true},
                        {"GREEN", UiKit::GREEN, false},
                        {"BLUE", UiKit::BLUE, false},
                        {"RED", UiKit::RED, false},
                        {"NAVY2", UiKit::NAVY2, false}};
  EXPECT_NEAR(UiKit::luminance(UiKit::YELLOW), 0.839, 1e-3);
  EXPECT_NEAR(UiKit::luminance(UiKit::GREEN), 0.571, 1e-3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = kit.button("JOGAR", c.color);
    const Color ink = c.light ? UiKit::INK : eng::colors::WHITE;
    // The ink stays the same in all four live states; the disabled text has its own test below.
    for (auto s : {Button::NORMAL, Button::HOVERED, Button::PRESSED, Button::FOCUSED})
      expect_color(b->text_color(s), ink, "text");
    EXPECT_EQ(b->outline(), c.light ? 0.0f : 6.0f);
    // The outline's colour is checked only where the outline has a width; on light faces the width
    // is 0.
    if (!c.light) expect_color(b->outline_color(), {0, 0, 0, 0.35f}, "outline");
    // An x of 0 asks for no least width, so only the height of 76 is fixed.
    EXPECT_EQ(b->custom_min_size(), (eng::Vec2{0, 76}));
    EXPECT_EQ(b->v_align(), eng::Align::Center);
    EXPECT_EQ(b->h_align(), eng::Align::Fill);
    EXPECT_EQ(b->style(Button::FOCUSED).bg.a, 0.0f) << "focused: nothing drawn";
    // Hover and press are the same step of 0.06 from the button's own colour, in opposite
    // directions.
    expect_color(b->style(Button::HOVERED).bg, c.color.lightened(0.06f), "hovered face");
    expect_color(b->style(Button::PRESSED).bg, c.color.darkened(0.06f), "pressed face");
  }
}

TEST_F(UiKitTest, DisabledButtonSinksItsOwnColourIntoTheNightAndDropsTheOutline) {
  for (Color c : {UiKit::YELLOW, UiKit::GREEN, UiKit::RED}) {
    auto b = kit.button("SAIR", c);
    b->set_disabled(true);
    // Stops the test here on failure, since the lines below look up the style and the text colour
    // by state() and would otherwise judge a live face.
    ASSERT_EQ(b->state(), Button::DISABLED);
    const Color face = b->style(b->state()).bg;
    // At 0.72 the face is 72% NAVY2 and 28% its own colour, so a channel at 1.0 over a navy one at
    // 0.1 would come to 0.1 * 0.72 + 1.0 * 0.28 = 0.352.
    expect_color(face, eng::lerp(c, UiKit::NAVY2, 0.72f), "face");
    // Darker than the live face, and not grey: the hue it had still leads.
    EXPECT_LT(UiKit::luminance(face), UiKit::luminance(c));
    expect_color(b->text_color(b->state()), {1, 1, 1, 0.55f}, "text");
  }
}

TEST_F(UiKitTest, APressedButtonSinksIntoItsLowerEdge) {
  auto b = kit.button("JOGAR", UiKit::GREEN);
  // Both styles are read straight from the button, so no press has to be simulated. Sides are
  // indexed left, top, right, bottom: border[3] is the lower edge and margin[1] the space at the
  // top.
  const eng::StyleBox& rest = b->style(Button::NORMAL);
  const eng::StyleBox& down = b->style(Button::PRESSED);
  auto luminance = [](const Color& c) { return UiKit::luminance(c); };
  // Only the lower edge is drawn, darker than the face, and it is thinner when pressed.
  for (int side : {0, 1, 2}) EXPECT_EQ(rest.border[side], 0.0f) << side;
  EXPECT_GT(rest.border[3], 0.0f);
  // If the edge went from 6 to 2, say, the top margin would have to grow by exactly 4. Changing
  // one of the two in the kit without the other breaks the equality below.
  EXPECT_LT(down.border[3], rest.border[3]);
  EXPECT_LT(luminance(rest.border_color), luminance(rest.bg));
  // The face moves down by what the edge loses: the button's foot stays put, so its text moves
  // with the face and nothing around it shifts.
  EXPECT_EQ(down.margin[1] - rest.margin[1], rest.border[3] - down.border[3]);
  EXPECT_EQ(down.margin[3], rest.margin[3]);
  // Equal side margins keep the text from moving sideways during a press.
  EXPECT_EQ(down.margin[0], rest.margin[0]);
  EXPECT_EQ(down.margin[2], rest.margin[2]);
  EXPECT_EQ(down.radius, rest.radius);
  EXPECT_LT(luminance(down.bg), luminance(rest.bg)) << "a pressed face darkens";
}

TEST_F(UiKitTest, LabelOutlineBringsTheShadow) {
  auto plain = kit.label("A", 28, eng::colors::WHITE, 0);
  EXPECT_EQ(plain->settings().outline, 0.0f);
  EXPECT_EQ(plain->settings().shadow_color.a, 0.0f);
  // The shadow does not grow with the outline: widths 1 and 8 must give the same colour, offset
  // and size.
  for (int outline : {1, 8}) {
    auto l = kit.label("A", 28, eng::colors::WHITE, outline);
    EXPECT_EQ(l->settings().outline, float(outline));
    expect_color(l->settings().outline_color, UiKit::INK, "outline");
    expect_color(l->settings().shadow_color, {0, 0, 0, 0.35f}, "shadow");
    EXPECT_EQ(l->settings().shadow_offset, (eng::Vec2{0, 3}));
    EXPECT_EQ(l->settings().shadow_size, 1.0f);
  }
  // text() is for running copy, in the body font, wrapped and without outline, while label()
  // defaults to the title font.
  auto body = kit.text("corpo");
  EXPECT_EQ(body->settings().font, kit.body_font());
  EXPECT_EQ(body->settings().outline, 0.0f);
  EXPECT_TRUE(body->wrap());
  EXPECT_EQ(kit.label("T")->settings().font, kit.title_font());
}

// Each label must own its settings. Were they shared between labels, or with the kit's defaults,
// recolouring `a` would show in `b` or in the label made afterwards.
TEST_F(UiKitTest, OneLabelsColourChangeLeavesTheOthersAlone) {
  auto a = kit.label("um"), b = kit.label("dois");
  a->set_font_color(Color::hex("fca5a5"));
  a->set_outline_color(UiKit::RED);
  expect_color(b->settings().color, eng::colors::WHITE, "other label's colour");
  expect_color(b->settings().outline_color, UiKit::INK, "other label's outline");
  expect_color(kit.label("tres")->settings().color, eng::colors::WHITE, "a new label");
}

TEST_F(UiKitTest, FontsLoadAndTheBodyFontIsExtraBold) {
  ASSERT_TRUE(kit.title_font());
  ASSERT_TRUE(kit.body_font());
  EXPECT_EQ(kit.body_font().weight, 800.0f);
  // The weight axis is what lets one font file be drawn at weight 800.
  EXPECT_TRUE(kit.body_font().font->has_weight_axis());
  // Compares the fonts of two separate calls; loading the file again would give a different
  // object.
  EXPECT_EQ(kit.title_font().font, kit.title_font().font) << "cached";
}

TEST_F(UiKitTest, ThemeIsMadeOnceAndShared) {
  const eng::Theme& a = kit.theme();
  const eng::Theme& b = kit.theme();
  // Addresses are compared, not contents: theme() returns the same object each time, while
  // make_theme() builds a new one for a caller that wants its own.
  EXPECT_EQ(&a, &b);
  auto fresh = kit.make_theme();
  EXPECT_NE(fresh.get(), &a);
  EXPECT_EQ(a.default_font, kit.body_font());
  EXPECT_EQ(a.default_font_size, 22.0f);
  expect_color(a.entry.normal.border_color, UiKit::NAVY2, "entry border");
  expect_color(a.entry.focused.border_color, UiKit::YELLOW, "focused entry border");
  EXPECT_EQ(a.entry.normal.margin, (std::array<float, 4>{18, 8, 18, 8}));
  EXPECT_EQ(a.entry.font_size, 26.0f);
  ASSERT_TRUE(a.slider.grabber);
  // Drawn at 34 units, larger on a small screen: its picture has the pixels for that.
  EXPECT_EQ(a.slider.grabber_size, 34.0f);
  // At least 68 pixels for 34 units, so the grabber stays sharp up to twice its size.
  EXPECT_GE(a.slider.grabber->width(), 2 * 34);
  // Hovering swaps in no other picture; both fields point to the same one.
  EXPECT_EQ(a.slider.grabber, a.slider.grabber_hovered);
  // A finger's and an eye's least, in points.
  EXPECT_EQ(a.min_touch_points, UiKit::TOUCH_POINTS);
  EXPECT_EQ(a.min_text_points, UiKit::TEXT_POINTS);
}

TEST_F(UiKitTest, CircleTextureIsARingedDiscWithoutSoftEdges) {
  auto t = UiKit::_circle_tex(34, eng::colors::WHITE, UiKit::YELLOW);
  // The width must hold before any pixel is read, as px() below uses 34 as the row length.
  ASSERT_EQ(t->width(), 34);
  auto px = [&](int x, int y) {
    const auto& p = t->pixels();
    // Rows run from the top, four bytes a pixel in RGBA order: (17, 1) starts at byte (1 * 34 +
    // 17) * 4 = 204.
    std::size_t i = (std::size_t(y) * 34 + std::size_t(x)) * 4;
    return Color::rgba8(p[i], p[i + 1], p[i + 2], p[i + 3]);
  };
  // Distances run from the disc's centre at (17, 17) to the middle of a pixel. The corner pixel
  // lies about 23.3 away, beyond the radius of 17, so it stays transparent.
  expect_color(px(17, 17), eng::colors::WHITE, "centre");
  expect_color(px(17, 1), UiKit::YELLOW, "rim at the top");        // d = 15.5
  expect_color(px(17, 6), eng::colors::WHITE, "inside the ring");  // d = 10.5
  expect_color(px(0, 0), eng::colors::TRANSPARENT, "corner");
  for (std::uint8_t a : {t->pixels()[3], t->pixels()[(17 * 34 + 17) * 4 + 3]})
    EXPECT_TRUE(a == 0 || a == 255) << "no anti-aliasing";
}

TEST_F(UiKitTest, StarsClampTheirCount) {
  struct Case {
    int n;
    int filled;
  };
  // filled() is held to 0..3 while count() returns the number as given: 5 fills three stars but
  // still reads 5, and -1 fills none but still reads -1.
  for (Case c : {Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{5, 3}}) {
    tavro::Stars s(c.n, 10.0f);
    EXPECT_EQ(s.filled(), c.filled) << c.n;
    EXPECT_EQ(s.count(), c.n);
    // Room for three stars whatever the count: each takes 2.2 times the size given, so 10 makes 22
    // high and 3 * 22 = 66 wide.
    EXPECT_EQ(s.min_size(), (eng::Vec2{66, 22}));
    // The stars are only decoration, so the pointer must pass them by.
    EXPECT_EQ(s.mouse_filter(), eng::MouseFilter::Ignore);
    // Drawn: filled stars are yellow, the others faint white in a dark rim (which shows them on
    // a light card), never more than three.
    int yellow = 0, faint = 0, rim = 0;
    // Vertices carry 8-bit colours, so the expected ones go through the same conversion before
    // being compared exactly.
    const auto yellow8 = eng::Rgba8::from(UiKit::YELLOW);
    const auto faint8 = eng::Rgba8::from(Color{1, 1, 1, 0.22f});
    for (const auto& v : s.canvas().vertices()) {
      if (v.color.r == yellow8.r && v.color.g == yellow8.g && v.color.b == yellow8.b &&
          v.color.a == 255)
        ++yellow;
      if (v.color.r == 255 && v.color.a == faint8.a) ++faint;
      if (v.color.r < 40 && v.color.a > 80 && v.color.a < 255) ++rim;
    }
    // Only the presence of each kind of vertex is tested, not the number, which depends on how a
    // star is cut into triangles. With three filled, no faint star or rim may remain.
    EXPECT_EQ(yellow > 0, c.filled > 0) << c.n;
    EXPECT_EQ(faint > 0, c.filled < 3) << c.n;
    EXPECT_EQ(rim > 0, c.filled < 3) << c.n;
  }
}

TEST_F(UiKitTest, SafeMarginsAreZeroWithoutASafeArea) {
  // A safe area of zero size means none was reported. Taken literally, it would make the right
  // margin the whole width of the canvas.
  auto m = UiKit::safe_margins({2400, 1080}, {0, 0, 0, 0}, {1600, 720});
  EXPECT_EQ(m.l + m.t + m.r + m.b, 0.0f);
  // A display of zero size gives no scale from pixels to canvas units, so the margins must come
  // out as zero rather than from a division by zero.
  m = UiKit::safe_margins({0, 0}, {0, 0, 100, 100}, {1600, 720});
  EXPECT_EQ(m.l + m.t + m.r + m.b, 0.0f);
  // A notch of 120 px at the left and 60 px cut at the bottom, on a canvas 2/3 of the pixels.
  m = UiKit::safe_margins({2400, 1080}, {120, 0, 2280, 1020}, {1600, 720});
  // The area is x, y, width, height in display pixels. Left is 120 * 1600 / 2400 = 80, right is
  // 2400 - (120 + 2280) = 0, and bottom is (1080 - 1020) * 720 / 1080 = 40.
  EXPECT_FLOAT_EQ(m.l, 80);
  EXPECT_FLOAT_EQ(m.t, 0);
  EXPECT_FLOAT_EQ(m.r, 0);
  EXPECT_FLOAT_EQ(m.b, 40);

  // Through a widget: the gui's display figures and the scene's viewport.
  eng::Scene scene;
  eng::Gui gui(scene);
  scene.set_view_size({1600, 720});
  auto* w = scene.root().add<eng::Widget>();
  gui.set_display({2400, 1080}, {0, 0, 0, 0});
  m = UiKit::safe_margins(*w);
  EXPECT_EQ(m.l + m.t + m.r + m.b, 0.0f);
  // New display figures count at the next call; no layout pass is needed in between.
  gui.set_display({2400, 1080}, {120, 0, 2280, 1020});
  EXPECT_FLOAT_EQ(UiKit::safe_margins(*w).l, 80);
  eng::Widget loose;
  EXPECT_EQ(UiKit::safe_margins(loose).l, 0.0f) << "outside any scene";
}

TEST_F(UiKitTest, EachRoleHasItsPortraitAndName) {
  using tavro::protocol::Role;
  // role_who() gives the very key that portrait() and portrait_card() take, so it has to match a
  // portrait's name, whereas role_name() is the text for players.
  EXPECT_EQ(UiKit::role_who(Role::Pilot), "tavro");
  EXPECT_EQ(UiKit::role_name(Role::Pilot), "Piloto");
  EXPECT_EQ(UiKit::role_who(Role::Deliverer), "rerer");
  EXPECT_EQ(UiKit::role_name(Role::Deliverer), "Entregador");
}

TEST_F(UiKitTest, PanelAndPortraitCardWrapTheirContent) {
  auto p = UiKit::panel();
  EXPECT_EQ(p->box().margin, (std::array<float, 4>{22, 22, 22, 22}));
  expect_color(p->box().shadow_color, {0, 0, 0, 0.35f}, "shadow");
  EXPECT_EQ(p->box().shadow_offset, (eng::Vec2{0, 6}));
  auto card = kit.portrait_card("tavro", 96, true);
  // The card is 8 units larger than its 96-unit portrait in each direction, 96 + 8 = 104.
  EXPECT_EQ(card->min_size(), (eng::Vec2{104, 104}));
  expect_color(card->box().border_color, UiKit::YELLOW, "selected rim");
  expect_color(kit.portrait_card("rerer")->box().border_color, {1, 1, 1, 0.15f}, "rim");
  // The picture keeps its 512 pixels of width whatever size a card shows it at.
  EXPECT_EQ(kit.portrait("tavro")->width(), 512);
  EXPECT_EQ(kit.portrait("rerer")->width(), 512);
  // Only a bare portrait name is accepted. Path parts, an empty name, other letter case, or the
  // file's prefix and extension all end in the placeholder picture.
  for (const char* bad : {"../ui/p_tavro", "tavro/..", "", "TAVRO", "p_tavro.webp"})
    EXPECT_EQ(kit.portrait(bad)->pixels(), eng::placeholder_image()->pixels()) << bad;
}

TEST_F(UiKitTest, ButtonPressWithoutASoundServiceStillReachesTheCaller) {
  auto b = kit.button("OK");
  int n = 0;
  b->pressed.connect([&n] { ++n; });
  // button() connects its click handler before returning, so a caller's handler is always the
  // second. Without a sound service that first handler must do nothing and let the signal go on.
  EXPECT_EQ(b->pressed.connection_count(), 2u) << "the click comes first, then the caller";
  b->pressed.emit();
  EXPECT_EQ(n, 1);
}

TEST_F(UiKitTest, EveryPressClicksThroughTheSoundServiceBeforeTheCallerHears) {
  eng::Mixer mixer;
  tavro::Sfx sfx(mixer, 7);
  tavro::Services svc = tavro::testing::with_assets();
  // The service is set before the kit is made, and the mixer and sfx are declared first so that
  // they outlive the kit and its button.
  svc.sfx = &sfx;
  const UiKit clicking(svc);
  auto b = clicking.button("OK", UiKit::GREEN);
  // -1 is no voice number, so it would show that the handler never ran.
  int voice_at_press = -1;
  b->pressed.connect([&] { voice_at_press = sfx.next_voice(); });
  b->pressed.emit();
  // next_voice() moves from 0 to 1 when the click takes voice 0. Had the caller's handler run
  // first, it would have seen 0.
  EXPECT_EQ(voice_at_press, 1) << "the click took a voice before the caller's handler ran";
  EXPECT_EQ(mixer.sound(sfx.pool_voice(0)), sfx.effect(tavro::SoundEffect::Click));
  b->pressed.emit();
  // A second press takes the next voice of the pool instead of cutting off the first click.
  EXPECT_EQ(sfx.next_voice(), 2);
  auto quiet = kit.button("OK", UiKit::GREEN);
  quiet->pressed.emit();
  EXPECT_EQ(sfx.next_voice(), 2) << "a kit without the sound service: silent";
}

}  // namespace
