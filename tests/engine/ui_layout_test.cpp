// Layout of the widget containers: boxes, the grid, panels, centring, anchors and minimum sizes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_box.h"
#include "engine/ui/grid.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/picture.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "ui_fixture.h"

namespace {

using eng::Align;
using eng::Rect;
using eng::Vec2;

// The tests below use add, scene, gui and theme from the base fixture, and read rects back after
// calling layout() by hand.
class UiLayout : public ui_test::UiFixture {};

// min is the child's length along the box's axis. Its minimum across the axis is set to 20 by the
// test and is not part of a case.
struct Child {
  float min;
  bool expand;
};
// want_pos and want_len are read with the index of kids and without a bounds check, so the three
// lists must have equal lengths in a new case.
struct BoxCase {
  const char* name;
  float length;
  float sep;
  std::vector<Child> kids;
  std::vector<float> want_pos;
  std::vector<float> want_len;
};

// Gaps come off first, then minimums, and what is left goes to the expanding child: 400 - 2 * 10 -
// 100 - 80 gives 200, placed at 100 + 10. With two expanding children the target is an equal
// share, not an equal addition: minimums of 10 and 40 in 300 both end at 150. Where a minimum of
// 200 exceeds that share of 150, it stays and the other child gets the remaining 100.
TEST_F(UiLayout, BoxesShareSpareRoomAmongExpandingChildren) {
  const BoxCase cases[] = {
      {"nothing expands: packed at the start",
       400,
       10,
       {{100, false}, {50, false}},
       {0, 110},
       {100, 50}},
      {"one expands",
       400,
       10,
       {{100, false}, {50, true}, {80, false}},
       {0, 110, 320},
       {100, 200, 80}},
      {"two share equally", 300, 0, {{10, true}, {40, true}}, {0, 150}, {150, 150}},
      {"a minimum above the share keeps its minimum",
       300,
       0,
       {{200, true}, {0, true}},
       {0, 200},
       {200, 100}},
      {"negative gap overlaps neighbours",
       400,
       -20,
       {{100, false}, {100, false}},
       {0, 80},
       {100, 100}},
      {"too small: children keep their minimums",
       100,
       10,
       {{80, true}, {80, false}},
       {0, 90},
       {80, 80}},
  };
  // Running the same numbers with the axes swapped holds the horizontal and vertical boxes to one
  // set of results.
  for (bool vertical : {false, true}) {
    for (const BoxCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (vertical ? " (vbox)" : " (hbox)"));
      auto* box = add<eng::BoxContainer>(vertical, c.sep);
      std::vector<eng::Widget*> kids;
      for (const Child& k : c.kids) {
        auto* w = box->add<eng::Widget>();
        // The 20 across is less than the box's 50, so the later check for 50 can pass only if the
        // child was stretched, not merely kept at its minimum.
        w->set_min_size(vertical ? Vec2{20, k.min} : Vec2{k.min, 20});
        // Flags are set along the box's axis alone. Across it the child keeps its default, and the
        // check for 50 relies on that default being to fill.
        if (vertical)
          w->set_v_flags(Align::Fill, k.expand);
        else
          w->set_h_flags(Align::Fill, k.expand);
        kids.push_back(w);
      }
      box->set_size(vertical ? Vec2{50, c.length} : Vec2{c.length, 50});
      box->layout();
      for (std::size_t i = 0; i < kids.size(); ++i) {
        Rect r = kids[i]->rect();
        EXPECT_FLOAT_EQ(vertical ? r.y : r.x, c.want_pos[i]) << "child " << i;
        EXPECT_FLOAT_EQ(vertical ? r.h : r.w, c.want_len[i]) << "child " << i;
        EXPECT_FLOAT_EQ(vertical ? r.w : r.h, 50) << "child " << i << " fills across";
      }
      // The kids pointers are read for the last time above. Nothing may use them after the box is
      // queued for removal and the frame has ended.
      box->queue_free();
      scene.end_frame();
    }
  }
}

// Along the box the minimums and gaps add up, 100 + 60 - 10 = 150, and across it the largest
// counts, 70. The hidden child adds neither its size nor a gap; if it did, the width would be 100
// + 60 + 500 - 20 = 640.
TEST_F(UiLayout, BoxMinimumSumsChildrenAndGaps) {
  auto* box = add<eng::HBox>(-10.0f);
  box->add<eng::Widget>()->set_min_size({100, 30});
  box->add<eng::Widget>()->set_min_size({60, 70});
  auto* hidden = box->add<eng::Widget>();
  hidden->set_min_size({500, 500});
  hidden->set_visible(false);
  EXPECT_EQ(box->min_size(), (Vec2{150, 70}));
  // A minimum set on the box itself is a floor for each axis separately: 400 wins over the
  // children's 150, while 10 loses to their 70.
  box->set_min_size({400, 10});
  EXPECT_EQ(box->min_size(), (Vec2{400, 70}));
}

// In a box 200 wide, a child of 40 has 160 to spare: Begin puts it at 0, Center at 80 and End at
// 160, while Fill takes the whole 200.
TEST_F(UiLayout, ChildrenFollowTheirFlagsAcrossTheBox) {
  auto* box = add<eng::VBox>(0.0f);
  const Align aligns[] = {Align::Fill, Align::Begin, Align::Center, Align::End};
  std::vector<eng::Widget*> kids;
  for (Align a : aligns) {
    auto* w = box->add<eng::Widget>();
    w->set_min_size({40, 10});
    w->set_h_flags(a);
    kids.push_back(w);
  }
  // A height of 40 is exactly the sum of the four minimums with no gap, so each row stays 10 high
  // and y shows just the stacking order.
  box->set_size({200, 40});
  box->layout();
  const Rect want[] = {{0, 0, 200, 10}, {0, 10, 40, 10}, {80, 20, 40, 10}, {160, 30, 40, 10}};
  for (std::size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i]->rect(), want[i]) << i;
}

// Children fill the grid row by row, so the five make three rows and the last row has one cell
// empty. Column widths are max(50, 80, 10) = 80 and max(30, 20) = 30; row heights are 40, 10 and
// 10.
TEST_F(UiLayout, GridSizesColumnsAndRowsByTheirLargestChild) {
  auto* grid = add<eng::Grid>(2, 10.0f, 5.0f);
  const Vec2 mins[] = {{50, 20}, {30, 40}, {80, 10}, {20, 10}, {10, 10}};
  std::vector<eng::Widget*> kids;
  for (Vec2 m : mins) {
    auto* w = grid->add<eng::Widget>();
    w->set_min_size(m);
    kids.push_back(w);
  }
  EXPECT_EQ(grid->min_size(), (Vec2{80 + 10 + 30, 40 + 10 + 10 + 2 * 5}));
  // The second column expands: it takes all the spare width.
  kids[1]->set_h_flags(Align::Fill, true);
  // The height equals the minimum, so the rows keep theirs and start at 0, 45 and 60. Sideways,
  // 300 - 80 - 10 leaves 210 for the second column. One expanding child is enough to widen the
  // column: kids[3] has no such flag and gets 210 too.
  grid->set_size({300, 70});
  grid->layout();
  EXPECT_EQ(kids[0]->rect(), (Rect{0, 0, 80, 40}));
  EXPECT_EQ(kids[1]->rect(), (Rect{90, 0, 210, 40}));
  EXPECT_EQ(kids[2]->rect(), (Rect{0, 45, 80, 10}));
  EXPECT_EQ(kids[3]->rect(), (Rect{90, 45, 210, 10}));
  EXPECT_EQ(kids[4]->rect(), (Rect{0, 60, 80, 10}));
}

TEST_F(UiLayout, PanelWrapsItsChildInsideTheMargins) {
  eng::StyleBox box;
  // The order is left, top, right, bottom. Four different values make a swapped pair show up in
  // the results: the minimum is 100 + 10 + 30 by 50 + 20 + 40, and a panel of 300 by 200 leaves
  // 260 by 140 for the child.
  box.set_margins(10, 20, 30, 40);
  auto* panel = add<eng::Panel>(box);
  auto* child = panel->add<eng::Widget>();
  child->set_min_size({100, 50});
  EXPECT_EQ(panel->min_size(), (Vec2{140, 110}));
  panel->set_size({300, 200});
  panel->layout();
  EXPECT_EQ(child->rect(), (Rect{10, 20, 260, 140}));
}

// Half of the spare room goes before the child on each axis: (300 - 100) / 2 = 100 and (200 - 40)
// / 2 = 80. The child is not stretched.
TEST_F(UiLayout, CenterBoxHoldsItsChildAtMinimumInTheMiddle) {
  auto* center = add<eng::CenterBox>();
  auto* child = center->add<eng::Widget>();
  child->set_min_size({100, 40});
  center->set_size({300, 200});
  center->layout();
  EXPECT_EQ(child->rect(), (Rect{100, 80, 100, 40}));
}

TEST_F(UiLayout, AnchorsPlaceTopLevelWidgetsOnTheScreen) {
  auto* full = add<eng::Widget>();
  full->set_full_rect();
  auto* inset = full->add<eng::Widget>();
  // Anchors are fractions of the parent's size, in the order left, top, right, bottom, and the
  // offsets are added to the edges they give. The right edge here is 1280 - 20 = 1260, which with
  // a left edge of 20 makes the width 1240.
  inset->set_anchors(0, 0, 1, 1);
  inset->set_offsets(20, 10, -20, -10);
  auto* corner = full->add<eng::Widget>();
  corner->set_anchors(1, 0, 1, 0);
  // Both side edges hang from the parent's right: 1280 - 100 = 1180 and 1280 - 10 = 1270, so 90
  // wide. Top and bottom coincide at 0, and the minimum height of 30 then extends the rect
  // downwards.
  corner->set_offsets(-100, 0, -10, 0);
  corner->set_min_size({0, 30});
  gui.layout();
  EXPECT_EQ(full->rect(), (Rect{0, 0, 1280, 720}));
  EXPECT_EQ(inset->rect(), (Rect{20, 10, 1240, 700}));
  EXPECT_EQ(corner->rect(), (Rect{1180, 0, 90, 30}));
  // Anchored edges are worked out afresh by the next layout(): the inset keeps its margins and
  // grows to 1560 - 40 = 1520.
  scene.set_view_size({1560, 720});
  gui.layout();
  EXPECT_EQ(inset->rect(), (Rect{20, 10, 1520, 700}));

  // Anchored to a point (a toast near the top centre): grows evenly around it to its minimum.
  auto* toast = add<eng::Widget>();
  // The view is still 1560 wide from the step above, so the anchor lies at 780 and a width of 300
  // starts at 780 - 150 = 630. Vertically the toast is not centred on its point: it starts at 24
  // and grows down.
  toast->set_anchors(0.5f, 0, 0.5f, 0);
  toast->set_offsets(0, 24, 0, 24);
  toast->set_min_size({300, 40});
  gui.layout();
  EXPECT_EQ(toast->rect(), (Rect{630, 24, 300, 40}));
}

// Covering uses the larger of the two scales. A 200 by 100 texture in a square of 100 stays at
// scale 1 and loses 50 from either side; in 400 by 100 it doubles, so just 50 of its 100 rows are
// shown, from row 25.
TEST_F(UiLayout, PictureCoversItsAreaCroppingTheOverflowEvenly) {
  auto tex = eng::Texture::solid(200, 100, eng::colors::WHITE);
  auto* pic = add<eng::Picture>(tex);
  pic->set_size({100, 100});
  EXPECT_EQ(pic->placement().src, (Rect{50, 0, 100, 100}));
  EXPECT_EQ(pic->placement().dst, (Rect{0, 0, 100, 100}));
  pic->set_size({400, 100});
  EXPECT_EQ(pic->placement().src, (Rect{0, 25, 200, 50}));
  // Fit uses the smaller scale, which is 1 here, so the picture is 200 wide with 100 free on
  // either side. The placement follows a change of size or mode without a layout() call.
  pic->set_mode(eng::Picture::Mode::Fit);
  EXPECT_EQ(pic->placement().dst, (Rect{100, 0, 200, 100}));
  EXPECT_EQ(pic->mouse_filter(), eng::MouseFilter::Ignore);
}

// The lookup climbs from the widget through its parents and takes the first theme set, then the
// gui's. Addresses are compared, so it must hand out the very object that was set, not a copy.
TEST_F(UiLayout, WidgetsInheritTheNearestTheme) {
  eng::Theme own, outer;
  own.default_font_size = 40;
  outer.default_font_size = 30;
  auto* top = add<eng::Widget>();
  auto* mid = top->add<eng::Widget>();
  auto* plain = mid->add<eng::Item>();  // a non-widget item in between does not break the chain
  auto* leaf = plain->add<eng::Widget>();
  EXPECT_EQ(&leaf->theme(), &theme) << "the gui's theme when the tree sets none";
  top->set_theme(&outer);
  EXPECT_EQ(&leaf->theme(), &outer);
  mid->set_theme(&own);
  EXPECT_EQ(&leaf->theme(), &own);
  EXPECT_EQ(&top->theme(), &outer);
  eng::Widget loose;
  EXPECT_EQ(&loose.theme(), &eng::Theme::fallback()) << "outside any scene";
}

// A unit is as large as the window's points make it: the same widgets ask for more units on a
// phone's small screen, so that a finger and an eye get what the theme's floors promise, and for
// their own sizes where a unit is a point or more.
TEST_F(UiLayout, ControlsAndTextGrowToThePointsTheThemeAsksForOnSmallScreens) {
  // These floors are in points. Dividing by the points in a unit turns them into units: at 0.5 a
  // touch floor of 48 points asks for 96 units, and at 2 for 24.
  theme.min_touch_points = 48;
  theme.min_text_points = 12;
  theme.min_control_text_points = 14;
  struct Window {
    const char* what;
    eng::Vec2 px, pt;  // pixels, points
    float ppu;         // points a unit, with the canvas at 1480x720 or 1280x720
  };
  // On the phone 740 points span a canvas of 1480 units, which gives 0.5 at either pixel ratio, so
  // points decide and pixels do not. The last window has no size in points, so its pixels stand
  // for them: 2560 / 1280 = 2.
  const Window windows[] = {
      {"a desktop of 1280x720", {1280, 720}, {1280, 720}, 1.0f},
      {"a phone of 740x360 CSS px at a ratio of 3", {2220, 1080}, {740, 360}, 0.5f},
      {"the same phone at a ratio of 1", {740, 360}, {740, 360}, 0.5f},
      {"a window known by its pixels only", {2560, 1440}, {}, 2.0f},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.what);
    // A window wider than 16:9 keeps a height of 720 and gets more width, as 720 * 2220 / 1080 =
    // 1480. Others get 1280 by 720.
    scene.set_view_size(w.px.x / w.px.y > 1280.0f / 720.0f ? Vec2{720 * w.px.x / w.px.y, 720}
                                                           : Vec2{1280, 720});
    gui.set_display(w.px, {{}, w.px}, w.pt);
    EXPECT_FLOAT_EQ(gui.points_per_unit(), w.ppu);
    auto* b = add<eng::Button>("OK");
    b->set_font_size(20);
    eng::LabelSettings note_settings;
    note_settings.size = 16;
    auto* small = add<eng::Label>("nota", note_settings);
    eng::LabelSettings body_settings = note_settings;
    // A minimum in the label's own settings replaces the theme's 12 points, so at 0.5 the body
    // text grows to 28 units where the note stops at 24.
    body_settings.min_points = 14;
    auto* body = add<eng::Label>("um parágrafo", body_settings);
    auto* t = add<eng::Toggle>(true);
    auto* s = add<eng::Slider>();
    auto* e = add<eng::TextEntry>();
    const float touch = std::max(1.0f, 48 / w.ppu);
    for (eng::Widget* c : std::vector<eng::Widget*>{b, t, s, e}) {
      EXPECT_GE(c->min_size().x, touch - 0.01f);
      EXPECT_GE(c->min_size().y, touch - 0.01f);
    }
    // The widget's own size wins until the floor exceeds it. At 1 and 2 points a unit the four
    // sizes stay 16, 16, 20 and 22; at 0.5 they become 24, 28, 28 and 28. The 22 is the entry's
    // size when none is set.
    EXPECT_FLOAT_EQ(small->text_size(), std::max(16.0f, 12 / w.ppu));
    EXPECT_FLOAT_EQ(body->text_size(), std::max(16.0f, 14 / w.ppu));
    EXPECT_FLOAT_EQ(b->text_size(), std::max(20.0f, 14 / w.ppu));
    EXPECT_FLOAT_EQ(e->text_size(), std::max(22.0f, 14 / w.ppu));
    // A label is no control: it keeps the height of its text.
    EXPECT_LT(small->min_size().y, touch);
    // Clearing the root keeps this window's widgets out of the next one, which builds its own
    // under a different display.
    scene.root().free_children();
    scene.end_frame();
  }
}

}  // namespace
