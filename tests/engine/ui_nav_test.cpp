// Keyboard and controller focus among the widgets: the arrows go to the nearest widget that way,
// Tab goes round in tree order, only what can be pressed or set takes part, an overlay keeps
// focus to itself, Enter, Space and a pad's A press, an entry keeps its own keys and its typing,
// a screen that comes up under keys gets focus by itself, and the focused button shows a ring.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/canvas.h"
#include "engine/layer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_area.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "ui_fixture.h"

namespace {

using eng::Rect;
using Nav = eng::Gui::Nav;

// Fills in both the keycode and the scancode SDL maps it to. The repeat flag keeps its default, so
// a test that needs a held key sets it on the returned event.
eng::KeyEvent key(SDL_Keycode k, std::uint16_t mods = 0) {
  eng::KeyEvent e;
  e.key = k;
  e.scancode = SDL_GetScancodeFromKey(k);
  e.mods = mods;
  return e;
}

// Buttons are known here by their text: tests look them up, read the focus and check the presses
// by that name.
class UiNav : public ui_test::UiFixture {
 protected:
  // Without a parent the button goes under the scene's root. Its name is also its key in buttons,
  // so a second button of the same name takes over the entry, which the rebuilding test relies on.
  eng::Button* button(const std::string& name, const Rect& r, eng::Item* parent = nullptr) {
    auto* b = (parent ? parent : &scene.root())->add<eng::Button>(name);
    b->set_rect(r);
    // The name is captured by value because the handler outlives this call, whose parameter is a
    // reference.
    b->pressed.connect([this, name] { presses += name + " "; });
    buttons[name] = b;
    return b;
  }
  // The cast is null both for no focus and for a focused widget that is no button, so the second
  // test tells the two apart.
  std::string focused() const {
    auto* b = dynamic_cast<eng::Button*>(gui.focus());
    return b ? b->text() : gui.focus() ? "(other)" : "(none)";
  }
  void frame() {
    scene.update(1.0 / 60);
    scene.end_frame();
  }
  // The main menu's shape: a column of wide buttons, a row of two under it, and one far right.
  void menu_shape() {
    // C and D are both 20 below B, one under each half of it, and E is level with A across a gap
    // of 400. The arrow cases depend on these distances.
    button("A", {0, 0, 400, 80});
    button("B", {0, 100, 400, 80});
    button("C", {0, 200, 190, 60});
    button("D", {210, 200, 190, 60});
    button("E", {800, 0, 200, 80});
  }

  // Entries are not removed when a button is freed, so look up only names whose button is still
  // alive.
  std::map<std::string, eng::Button*> buttons;
  // Names in the order of pressing, each followed by a space, so one string comparison checks both
  // order and count.
  std::string presses;
};

// B down picks C although D is just as far below. Where nothing lies in the arrow's direction, as
// with A up or C down, focus stays put and key() still returns true.
TEST_F(UiNav, ArrowsGoToTheNearestWidgetThatWay) {
  menu_shape();
  struct Case {
    const char* from;
    SDL_Keycode k;
    const char* to;
  };
  const Case cases[] = {
      {"A", SDLK_DOWN, "B"}, {"B", SDLK_DOWN, "C"}, {"C", SDLK_RIGHT, "D"}, {"D", SDLK_LEFT, "C"},
      {"D", SDLK_UP, "B"},   {"C", SDLK_UP, "B"},   {"B", SDLK_UP, "A"},    {"A", SDLK_RIGHT, "E"},
      {"E", SDLK_LEFT, "A"}, {"A", SDLK_UP, "A"},   {"A", SDLK_LEFT, "A"},  {"C", SDLK_DOWN, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + SDL_GetKeyName(c.k));
    // Setting the focus anew keeps the cases independent: a wrong landing in one does not change
    // where the next starts.
    gui.set_focus(buttons[c.from]);
    EXPECT_TRUE(gui.key(key(c.k)));
    EXPECT_EQ(focused(), c.to);
  }
}

TEST_F(UiNav, TabGoesRoundInTreeOrderOverWhatCannotBePressed) {
  menu_shape();
  scene.root().add<eng::Label>("a label");
  // B, D and E each drop out for a different reason, and the label takes no focus at all. That
  // leaves A, C and the toggle, which was added last and so comes last.
  buttons["B"]->set_disabled(true);
  buttons["D"]->set_navigable(false);
  buttons["E"]->set_visible(false);
  auto* t = scene.root().add<eng::Toggle>();
  t->set_rect({0, 300, 64, 36});
  std::string order;
  // Six presses are two full rounds of three, so the string also shows the wrap from the toggle to
  // A.
  for (int i = 0; i < 6; ++i) {
    gui.key(key(SDLK_TAB));
    order += gui.focus() == t ? "T" : focused();
  }
  EXPECT_EQ(order, "ACTACT") << "the first Tab only shows where focus is";
  // Focus is on the toggle after the loop. One step back gives C, the next A, and the third wraps
  // from the first widget to the last.
  gui.key(key(SDLK_TAB, KMOD_LSHIFT));
  EXPECT_EQ(focused(), "C") << "Shift+Tab goes back";
  gui.key(key(SDLK_TAB, KMOD_LSHIFT));
  gui.key(key(SDLK_TAB, KMOD_LSHIFT));
  EXPECT_TRUE(gui.focus() == t) << "round the start";
}

TEST_F(UiNav, TheFirstMoveLandsOnTheScreensChosenWidget) {
  menu_shape();
  // C is neither first in the tree nor where Up would lead from it, which is B, so ending on C
  // shows that the mark alone decided.
  buttons["C"]->set_nav_first(true);
  EXPECT_EQ(gui.focus(), nullptr);
  EXPECT_TRUE(gui.key(key(SDLK_UP)));
  EXPECT_EQ(focused(), "C") << "not moved up from it: focus was nowhere";
}

// The expected log comes from Return on A, Space and keypad Enter on B, and the pad's A on C and
// on D. The first Return, the repeated one and the one with Alt add nothing.
TEST_F(UiNav, EnterSpaceAndThePadsAPressOnlyTheFocusedButton) {
  menu_shape();
  gui.key(key(SDLK_RETURN));  // nothing focused: focus appears, nothing pressed
  EXPECT_EQ(presses, "");
  EXPECT_EQ(focused(), "A");
  gui.key(key(SDLK_RETURN));
  gui.key(key(SDLK_DOWN));
  gui.key(key(SDLK_SPACE));
  gui.key(key(SDLK_KP_ENTER));
  eng::KeyEvent held = key(SDLK_RETURN);
  held.repeat = true;
  gui.key(held);                         // a held key presses once
  gui.key(key(SDLK_RETURN, KMOD_LALT));  // Alt+Enter is the window's
  // Moves from B to C. This button is not released, but the scene is not updated before the log is
  // checked, so no repeated step comes from holding it.
  gui.pad({eng::PadEvent::Kind::ButtonDown, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN});
  gui.pad({eng::PadEvent::Kind::ButtonDown, 0, SDL_CONTROLLER_BUTTON_A});
  gui.pad({eng::PadEvent::Kind::ButtonUp, 0, SDL_CONTROLLER_BUTTON_A});
  // A push carries a direction and no button. It moves focus once, from C to D, as an arrow key
  // would.
  gui.pad({eng::PadEvent::Kind::Push, 0, SDL_CONTROLLER_BUTTON_INVALID, eng::PadDir::Right});
  gui.pad({eng::PadEvent::Kind::ButtonDown, 0, SDL_CONTROLLER_BUTTON_A});
  EXPECT_EQ(presses, "A B B C D ");
  EXPECT_TRUE(gui.navigating());
  press({50, 50});  // the pointer takes over
  EXPECT_FALSE(gui.navigating());
  EXPECT_EQ(gui.focus(), nullptr);
}

// No step follows within 0.35 s of the press, one has come by 0.45 s and two more by 0.7 s, so the
// first wait is longer than those between later steps. The eight rows leave room below row 3, so
// the stop after release is not the end of the list.
TEST_F(UiNav, AHeldDpadGoesOnMovingAfterAPause) {
  for (int i = 0; i < 8; ++i) button("row " + std::to_string(i), {0, float(i) * 70, 300, 60});
  using K = eng::PadEvent::Kind;
  gui.pad({K::ButtonDown, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN});  // shows focus on the first
  EXPECT_EQ(focused(), "row 0");
  auto hold = [&](double secs) {
    // The small allowance keeps rounding in the summed steps from adding an extra update, which
    // could bring one more move.
    for (double t = 0; t < secs - 1e-9; t += 0.05) {
      scene.update(0.05);
      scene.end_frame();
    }
  };
  hold(0.35);
  EXPECT_EQ(focused(), "row 0") << "a press is one step";
  hold(0.1);
  EXPECT_EQ(focused(), "row 1");
  hold(0.25);
  EXPECT_EQ(focused(), "row 3");
  gui.pad({K::ButtonUp, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN});
  hold(1.0);
  EXPECT_EQ(focused(), "row 3");
}

// The four widgets stand in one column, so Down leads from each to the next while each in turn
// gets keys it handles itself.
TEST_F(UiNav, TogglesSlidersAndEntriesAnswerTheirOwnKeys) {
  auto* t = add<eng::Toggle>();
  t->set_rect({0, 0, 64, 36});
  auto* s = add<eng::Slider>();
  s->set_rect({0, 60, 300, 40});
  s->set_range(0, 1, 0.1);
  s->set_value(0.5);
  auto* e = add<eng::TextEntry>();
  e->set_rect({0, 120, 300, 50});
  auto* below = button("below", {0, 200, 300, 60});

  int flips = 0;
  t->toggled.connect([&](bool) { ++flips; });
  gui.set_focus(t);
  gui.key(key(SDLK_SPACE));
  EXPECT_TRUE(t->on());
  EXPECT_EQ(flips, 1);
  gui.key(key(SDLK_DOWN));
  // The keys that follow go to whatever has focus, so the test stops here if Down did not reach
  // the slider.
  ASSERT_EQ(gui.focus(), s);
  gui.key(key(SDLK_RIGHT));
  gui.key(key(SDLK_RIGHT));
  // Two steps up and one down from 0.5 in steps of 0.1 give 0.6, compared with a tolerance since
  // tenths are not exact in binary.
  gui.key(key(SDLK_LEFT));
  EXPECT_NEAR(s->value(), 0.6, 1e-9) << "Left and Right move the slider, not the focus";
  gui.key(key(SDLK_DOWN));
  ASSERT_EQ(gui.focus(), e);
  gui.text("Zé");
  // One Left steps over the whole é, two bytes in UTF-8, so the exclamation mark lands between the
  // letters and not inside one.
  gui.key(key(SDLK_LEFT));
  gui.text("!");
  EXPECT_EQ(e->text(), "Z!é") << "the entry keeps typing and its caret keys";
  std::string sent;
  e->submitted.connect([&](const std::string& v) { sent = v; });
  gui.key(key(SDLK_RETURN));
  EXPECT_EQ(sent, "Z!é");
  // Down has no use inside a single line, so the entry lets it through and focus moves on to the
  // button below.
  gui.key(key(SDLK_DOWN));
  EXPECT_EQ(gui.focus(), below);
  gui.text("x");
  EXPECT_EQ(e->text(), "Z!é") << "typing goes nowhere once focus has left";
}

TEST_F(UiNav, AnOverlayKeepsFocusToItselfAndGivesItBackWhenItGoes) {
  auto* screen = add<eng::Layer>(10);
  button("menu1", {0, 0, 200, 60}, screen);
  button("menu2", {0, 100, 200, 60}, screen);
  // The higher layer number is in front. While it has widgets that can take focus, Tab goes round
  // its two buttons and skips the menu, although the menu comes earlier in the tree.
  auto* over = add<eng::Layer>(20);
  button("stay", {400, 0, 200, 60}, over);
  button("leave", {400, 100, 200, 60}, over);
  std::string order;
  for (int i = 0; i < 4; ++i) {
    gui.key(key(SDLK_TAB));
    order += focused() + " ";
  }
  EXPECT_EQ(order, "stay leave stay leave ");
  // menu2 lies straight to the left at the same height and would be the natural target if both
  // layers took part.
  gui.key(key(SDLK_LEFT));
  EXPECT_EQ(focused(), "leave") << "nothing of the screen beneath is reachable";
  over->queue_free();
  frame();
  frame();
  EXPECT_EQ(focused(), "menu1") << "under keys, what is in front gets focus by itself";
}

TEST_F(UiNav, AScreenThatComesUpUnderKeysGetsFocusButNotAfterThePointer) {
  auto* first = add<eng::Widget>();
  button("go", {0, 0, 200, 60}, first);
  // Besides focusing the button, this puts the gui in key use, which the automatic focus on the
  // next screen depends on.
  gui.key(key(SDLK_DOWN));
  ASSERT_EQ(focused(), "go");
  first->queue_free();
  auto* next = add<eng::Widget>();
  button("back", {0, 0, 200, 60}, next);
  // The mark outranks tree order: "back" was added first, yet focus goes to "start".
  button("start", {0, 100, 200, 60}, next)->set_nav_first(true);
  // Focus on a new screen may take a few frames to arrive, so the test allows ten. The second half
  // waits as long, so its null focus is not just a matter of checking too soon.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(focused(), "start");

  press({900, 600});  // a press on nothing: the pointer is in use now
  release({900, 600});
  next->queue_free();
  auto* third = add<eng::Widget>();
  button("x", {0, 0, 200, 60}, third);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(gui.focus(), nullptr);
}

TEST_F(UiNav, AScreenThatRebuildsItsButtonsKeepsFocusOnTheOneOfTheSameName) {
  auto* body = add<eng::Widget>();
  // The scope marks body as one place whose focus is remembered by name while its children come
  // and go.
  body->set_nav_scope(true);
  auto build = [&] {
    // The old buttons go before the new ones are made, so the focused widget itself is lost and
    // just its name can lead back to "picked".
    body->free_children();
    button("first", {0, 0, 200, 60}, body)->set_nav_first(true);
    button("picked", {0, 100, 200, 60}, body);
  };
  build();
  // The first Down lands on the marked button, the second moves to the one below. Focus is then
  // away from the default, so keeping it after the rebuild means something.
  gui.key(key(SDLK_DOWN));
  gui.key(key(SDLK_DOWN));
  ASSERT_EQ(focused(), "picked");
  build();  // as a lobby does on news from the server
  frame();
  EXPECT_EQ(focused(), "picked") << "in the same frame, not a few later";
  body->queue_free();  // another screen, with a button of that name, is not the same place
  auto* other = add<eng::Widget>();
  other->set_nav_scope(true);
  button("top", {0, 0, 200, 60}, other);
  button("picked", {0, 100, 200, 60}, other);
  frame();
  // "picked" exists in the new scope too, but the name was remembered for the old one, so focus
  // starts at the first button.
  EXPECT_EQ(focused(), "top");
}

// Rows are 60 high with gaps of 10, so row 6 spans 420 to 480 in the column. To show it whole in a
// view of 200, the scroll must lie between 280 and 420.
TEST_F(UiNav, AScrollAreaBringsTheFocusedWidgetIntoView) {
  auto* area = add<eng::ScrollArea>();
  area->set_rect({0, 0, 400, 200});
  auto* col = area->add<eng::VBox>(10.0f);
  for (int i = 0; i < 8; ++i) {
    auto* b = col->add<eng::Button>("row " + std::to_string(i));
    b->set_min_size({0, 60});
    buttons[b->text()] = b;
  }
  // The column has to be laid out before focus moves, since the scroll distance comes from where
  // the row lies.
  frame();
  gui.set_focus(buttons["row 6"]);
  frame();
  // Going through global coordinates gives the row's top as seen in the area, with the scroll
  // already taken off.
  const float y = area->to_local(buttons["row 6"]->to_global({0, 0})).y;
  EXPECT_GT(area->scroll(), 0.0f);
  EXPECT_GE(y, 0.0f);
  EXPECT_LE(y + 60.0f, 200.0f);
  // The scroll is read with no frame in between, so focusing a row must update it at once.
  gui.set_focus(buttons["row 0"]);
  EXPECT_FLOAT_EQ(area->scroll(), 0.0f);
}

TEST_F(UiNav, TheFocusedButtonDrawsTheThemesRingOutsideItself) {
  auto* b = button("ring", {100, 100, 200, 60});
  theme.focus_outset = 5;
  // Finds the leftmost vertex the button draws, in its own coordinates: the button stands at x =
  // 100, yet its left edge counts as 0 here.
  auto extent = [&] {
    float lo = 1e9f;
    const eng::Canvas& c = b->canvas();
    for (const auto& v : c.vertices()) lo = std::min(lo, v.pos.x);
    return lo;
  };
  const float rest = extent();
  gui.set_focus(b);
  const float lit = extent();
  // Both bounds leave one unit of slack: at rest nothing reaches beyond -1, and the ring with an
  // outset of 5 must pass -4.
  EXPECT_GE(rest, -1.0f);
  EXPECT_LT(lit, -4.0f) << "the ring lies outside the button";
}

}  // namespace
