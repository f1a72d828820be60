// Pointer routing and the widgets that react to it: buttons, toggles, sliders, the scroll area,
// the pointer filter and the screen switch. Everything is driven by synthetic pointer events.
#include <gtest/gtest.h>

#include "engine/layer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/screen_host.h"
#include "engine/ui/scroll_area.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "ui_fixture.h"

namespace {

using eng::Rect;
using eng::Vec2;

class UiInput : public ui_test::UiFixture {
 protected:
  eng::Button* button_at(const Rect& r, int* count, eng::Item* parent = nullptr) {
    auto* b = (parent ? parent : &scene.root())->add<eng::Button>("OK");
    b->set_rect(r);
    b->pressed.connect([count] { ++*count; });
    return b;
  }
};

TEST_F(UiInput, ButtonFiresOnceOnReleaseInside) {
  int n = 0;
  auto* b = button_at({100, 100, 200, 80}, &n);
  press({150, 140});
  EXPECT_EQ(n, 0) << "a press alone does not fire";
  EXPECT_EQ(b->state(), eng::Button::PRESSED);
  move({160, 150});
  release({160, 150});
  EXPECT_EQ(n, 1);
  release({160, 150});
  EXPECT_EQ(n, 1) << "a second release without a press does nothing";

  // Sliding off before letting go cancels; sliding back on fires again.
  press({150, 140});
  move({500, 140});
  EXPECT_NE(b->state(), eng::Button::PRESSED);
  release({500, 140});
  EXPECT_EQ(n, 1);
  press({150, 140});
  move({500, 140});
  move({200, 120});
  release({200, 120});
  EXPECT_EQ(n, 2);

  // A second finger on the held button does not make a second press.
  press({150, 140}, 0);
  press({160, 140}, 1);
  release({160, 140}, 1);
  release({150, 140}, 0);
  EXPECT_EQ(n, 3);
}

TEST_F(UiInput, HoverFollowsThePointerAndLeavesWithIt) {
  int n = 0;
  auto* b = button_at({0, 0, 100, 100}, &n);
  eng::PointerEvent e;
  e.kind = eng::PointerEvent::Kind::Motion;
  e.touch = -1;  // a mouse moving with no button down
  e.pos = {50, 50};
  EXPECT_TRUE(gui.pointer(e));
  EXPECT_TRUE(b->hovered());
  EXPECT_EQ(b->state(), eng::Button::HOVERED);
  e.pos = {500, 500};
  EXPECT_FALSE(gui.pointer(e));
  EXPECT_FALSE(b->hovered());
  EXPECT_EQ(b->state(), eng::Button::NORMAL);

  // A mouse click leaves the button hovered; a finger lifted on a phone does not.
  tap({50, 50});
  EXPECT_TRUE(b->hovered());
  gui.set_touch_screen(true);
  tap({50, 50});
  EXPECT_FALSE(b->hovered());
  EXPECT_EQ(n, 2);
}

TEST_F(UiInput, DisabledButtonNeverFiresAndShowsItsDisabledLook) {
  int n = 0;
  auto* b = button_at({0, 0, 100, 100}, &n);
  b->set_disabled(true);
  EXPECT_TRUE(press({50, 50})) << "a disabled button still stops the pointer";
  release({50, 50});
  EXPECT_EQ(n, 0);
  EXPECT_EQ(b->state(), eng::Button::DISABLED);
  // Disabled while held: the hold ends and the release does nothing.
  b->set_disabled(false);
  press({50, 50});
  b->set_disabled(true);
  b->set_disabled(false);
  release({50, 50});
  EXPECT_EQ(n, 0);
}

TEST_F(UiInput, ATapNeverGivesAButtonKeyboardFocusAndEndsTheFocusKeysGaveIt) {
  int n = 0;
  auto* b = button_at({0, 0, 100, 100}, &n);
  tap({50, 50});
  EXPECT_EQ(n, 1);
  EXPECT_EQ(gui.focus(), nullptr);
  b->grab_focus();  // as the arrows would
  EXPECT_TRUE(b->has_focus());
  tap({50, 50});
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(b->has_focus());
}

TEST_F(UiInput, TopmostWidgetThatDoesNotIgnoreThePointerGetsIt) {
  int under = 0, over = 0, layered = 0;
  button_at({0, 0, 200, 200}, &under);
  button_at({50, 50, 200, 200}, &over);  // added later: drawn above
  tap({100, 100});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);

  // A label (which ignores the pointer) over a button does not steal its presses.
  auto* cover = add<eng::Label>("texto");
  cover->set_rect({0, 0, 400, 400});
  tap({100, 100});
  EXPECT_EQ(over, 2);

  // A widget that stops the pointer does block what lies beneath it.
  auto* wall = add<eng::Widget>();
  wall->set_rect({0, 0, 120, 120});
  EXPECT_TRUE(press({100, 100}));
  release({100, 100});
  EXPECT_EQ(over, 2);

  // A higher layer wins over tree order; a higher z within a layer too.
  auto* top = add<eng::Layer>(20);
  auto* lower_layer = add<eng::Layer>(5);
  button_at({0, 0, 300, 300}, &layered, top);
  int low = 0;
  button_at({0, 0, 300, 300}, &low, lower_layer);
  tap({100, 100});
  EXPECT_EQ(layered, 1);
  EXPECT_EQ(low, 0);

  // Nothing under the point: the event is not handled.
  EXPECT_FALSE(press({1000, 600}));
}

TEST_F(UiInput, DimmingRectangleBlocksWhatLiesUnderIt) {
  int n = 0;
  button_at({0, 0, 200, 200}, &n);
  auto* dim = add<eng::ColorRect>(eng::Color{0.03f, 0.05f, 0.15f, 0.6f});
  dim->set_full_rect();
  gui.layout();
  EXPECT_TRUE(press({100, 100}));
  release({100, 100});
  EXPECT_EQ(n, 0);
  dim->set_visible(false);
  tap({100, 100});
  EXPECT_EQ(n, 1);
}

TEST_F(UiInput, PassHandsUntakenEventsToTheParent) {
  int n = 0;
  auto* parent = add<eng::Button>("parent");
  parent->set_rect({0, 0, 300, 300});
  parent->pressed.connect([&n] { ++n; });
  auto* child = parent->add<eng::Widget>();
  child->set_rect({10, 10, 100, 100});
  child->set_mouse_filter(eng::MouseFilter::Pass);
  tap({50, 50});
  EXPECT_EQ(n, 1) << "a passing child lets its parent have the press";
  child->set_mouse_filter(eng::MouseFilter::Stop);
  tap({50, 50});
  EXPECT_EQ(n, 1) << "a stopping child keeps it";
  child->set_mouse_filter(eng::MouseFilter::Ignore);
  tap({50, 50});
  EXPECT_EQ(n, 2);
}

TEST_F(UiInput, ToggleFlipsOnTapAndStaysQuietWhenSetByHand) {
  auto* t = add<eng::Toggle>(false);
  t->set_rect({0, 0, 64, 36});
  int flips = 0;
  bool last = false;
  t->toggled.connect([&](bool on) { ++flips, last = on; });
  tap({20, 20});
  EXPECT_TRUE(t->on());
  EXPECT_EQ(flips, 1);
  EXPECT_TRUE(last);
  t->set_on(false);
  EXPECT_EQ(flips, 1);
  press({20, 20});
  release({300, 300});
  EXPECT_FALSE(t->on()) << "released outside: no flip";
}

TEST_F(UiInput, SliderSnapsEveryValueToItsStep) {
  auto* s = add<eng::Slider>();
  s->set_range(0, 100, 5);
  std::vector<double> seen;
  s->value_changed.connect([&](double v) { seen.push_back(v); });
  const std::pair<double, double> cases[] = {{37, 35}, {37.6, 40}, {-20, 0}, {180, 100}, {2.4, 0}};
  for (auto [in, want] : cases) {
    s->set_value(in);
    EXPECT_DOUBLE_EQ(s->value(), want) << in;
  }
  EXPECT_EQ(seen, (std::vector<double>{35, 40, 0, 100, 0}));
  s->set_value(1);
  EXPECT_EQ(seen.size(), 5u) << "a value that snaps to the current one is no change";

  // Dragged: the grabber's centre runs from half its width (24 by default) to the other end.
  s->set_rect({100, 0, 424, 40});
  press({100 + 12 + 400 * 0.5f, 20});
  EXPECT_DOUBLE_EQ(s->value(), 50);
  move({100 + 12 + 400 * 0.33f, 20});
  EXPECT_DOUBLE_EQ(s->value(), 35) << "33 snaps to 35";
  move({0, 20});
  EXPECT_DOUBLE_EQ(s->value(), 0) << "held and dragged past the end";
  release({1000, 20});
  EXPECT_DOUBLE_EQ(s->value(), 100);
  EXPECT_FALSE(s->dragging());

  s->set_range(0, 1, 0.25);
  s->set_value(0.4);
  EXPECT_DOUBLE_EQ(s->value(), 0.5);
}

TEST_F(UiInput, ScrollAreaScrollsByWheelAndByDraggingOverItsContent) {
  auto* area = add<eng::ScrollArea>();
  area->set_rect({0, 0, 300, 200});
  auto* col = area->add<eng::VBox>(0.0f);
  int n = 0;
  eng::Button* first = nullptr;
  for (int i = 0; i < 10; ++i) {
    auto* b = col->add<eng::Button>("b");
    b->set_min_size({0, 100});
    b->pressed.connect([&n] { ++n; });
    if (!first) first = b;
  }
  gui.layout();
  EXPECT_FLOAT_EQ(area->max_scroll(), 800);
  EXPECT_TRUE(wheel({150, 100}, -1));
  EXPECT_FLOAT_EQ(area->scroll(), eng::ScrollArea::WHEEL_STEP);
  area->set_scroll(0);

  // A drag that starts on a button scrolls once it is long enough, and the button lets go.
  press({150, 150});
  move({150, 145});
  EXPECT_FLOAT_EQ(area->scroll(), 0) << "a small wobble is still a press";
  move({150, 100});
  move({150, 40});
  EXPECT_GT(area->scroll(), 50);
  release({150, 40});
  EXPECT_EQ(n, 0) << "a drag is not a press";
  EXPECT_EQ(first->state(), eng::Button::NORMAL);

  // Let go while moving: the view glides on, slows down and stops.
  area->set_scroll(0);
  press({150, 190});
  for (int i = 1; i <= 5; ++i) {
    move({150, 190.0f - 20.0f * float(i)});
    scene.update(1.0 / 60.0);
  }
  release({150, 90});
  float at_release = area->scroll();
  EXPECT_GT(area->fling_speed(), 100);
  for (int i = 0; i < 600 && area->fling_speed() != 0; ++i) scene.update(1.0 / 60.0);
  EXPECT_GT(area->scroll(), at_release);
  EXPECT_EQ(area->fling_speed(), 0);
  EXPECT_LE(area->scroll(), area->max_scroll());
  EXPECT_EQ(n, 0);

  // A short tap still presses what is under it, scrolled into place.
  area->set_scroll(250);
  gui.layout();
  tap({150, 10});
  EXPECT_EQ(n, 1);

  // Content scrolled outside the area is clipped away from the pointer too.
  EXPECT_FALSE(press({150, 260}));
  release({150, 260});
  EXPECT_EQ(n, 1);
}

TEST_F(UiInput, ScreenSwitchFromAHandlerFreesTheOldScreenAtTheEndOfTheFrame) {
  auto* host = add<eng::ScreenHost>();
  auto first = std::make_unique<eng::Widget>();
  eng::Widget* old_screen = first.get();
  auto* b = first->add<eng::Button>("trocar");
  b->set_rect({0, 0, 100, 100});
  host->set_screen(std::move(first));
  gui.layout();
  auto life = old_screen->tracker().life();
  int second_presses = 0;
  b->pressed.connect(b->tracker(), [&] {
    auto next = std::make_unique<eng::Widget>();
    auto* nb = next->add<eng::Button>("novo");
    nb->set_rect({0, 0, 100, 100});
    nb->pressed.connect([&] { ++second_presses; });
    host->set_screen(std::move(next));
  });
  tap({50, 50});
  EXPECT_FALSE(life.expired()) << "the old screen lives until the frame ends";
  EXPECT_NE(host->screen(), old_screen);
  tap({50, 50});
  EXPECT_EQ(second_presses, 1) << "the new screen answers at once; the old one is deaf";
  scene.end_frame();
  EXPECT_TRUE(life.expired());
  gui.layout();
  EXPECT_EQ(host->screen()->rect(), (Rect{0, 0, 1280, 720}));
}

}  // namespace
