#pragma once
// What a player sees of the widgets on screen, as rectangles in screen units: every visible
// label with text, button, entry, slider, toggle, picture and star row, and what the HUD draws by
// itself. The shell lays its toasts into the room they leave free; the layout checks of the tests
// read the same list.
//
//   auto shown = shown_widgets(scene.root(), toast_layer);
//   eng::Rect spot = free_spot(scene.view_size(), {420, 56}, busy(shown), 16);

#include <string>
#include <vector>

#include "engine/geom.h"
#include "engine/item.h"

namespace eng {
class Widget;
}

namespace tavro {

struct ShownWidget {
  const eng::Widget* widget = nullptr;  // null for a part the HUD draws itself
  eng::Rect rect;                       // on screen, in units; a label's is its text's
  bool text = false;                    // a label or a button: words a player reads
  bool backing = false;    // a button without words of its own: a card that holds other widgets
  float text_size = 0.0f;  // the size its words are drawn at, in units; 0: none
  bool reading = false;    // words read as sentences or a control's (a paragraph, a button)
  bool control = false;    // what a finger presses: a button, toggle, slider, entry, HUD button
  eng::Rect touch;         // a control's whole rectangle, on screen, whatever clips it
};

// Everything shown under `root`, leaving out the subtree `skip`: hidden and fully faded items are
// not shown, and what a clipping parent cuts off is cut off here too.
std::vector<ShownWidget> shown_widgets(const eng::Item& root, const eng::Item* skip = nullptr);

// The rectangles something laid over the screen must keep clear of: all but the backings, whose
// words and pictures are listed on their own.
std::vector<eng::Rect> busy(const std::vector<ShownWidget>& shown);

// A place for a box of `size` inside `view`, at least `margin` from its edges and from every busy
// rectangle: the highest such place on the middle line, else beside it, else the place on the
// middle line that covers least.
eng::Rect free_spot(eng::Vec2 view, eng::Vec2 size, const std::vector<eng::Rect>& busy,
                    float margin);

// What a player would mind on the screen under `root` in a view of `view` units, one line each:
// a widget reaching outside the view, two texts on top of each other (words inside a button or
// label that holds the other, and words a box overlaps on purpose, are not counted), and, with
// `points_per_unit` (see eng::Gui), a control smaller than a finger (UiKit::TOUCH_POINTS each
// way) or words smaller than an eye reads (UiKit::TEXT_POINTS; BODY_POINTS for sentences and a
// control's words).
std::vector<std::string> layout_faults(const eng::Item& root, eng::Vec2 view,
                                       float points_per_unit = 1.0f);

}  // namespace tavro
