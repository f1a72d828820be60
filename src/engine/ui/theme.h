#pragma once
// The look that widgets share unless they set their own: the default font and size, the colour of
// labels, the text entry's boxes and colours, and the slider's track, fill and grabber. A widget
// without a theme of its own uses its nearest ancestor's; with none in the tree it falls back to
// `Theme::fallback()`, a plain look that needs no files (no font: text is not drawn).
//
// A theme is a plain value owned by whoever made it (a kit that keeps it for the whole run);
// widgets hold a link to it, never a copy.

#include <algorithm>

#include "engine/color.h"
#include "engine/style_box.h"
#include "engine/texture.h"
#include "engine/ui/font_face.h"

namespace eng {

class Theme {
 public:
  struct Entry {
    StyleBox normal{Color{1, 1, 1, 0.95f}, 8};
    StyleBox focused{Color{1, 1, 1, 1}, 8};
    Color font_color{0.1f, 0.1f, 0.1f, 1};
    Color placeholder_color{0.5f, 0.5f, 0.5f, 1};
    Color caret_color{0.1f, 0.1f, 0.1f, 1};
    float font_size = 0.0f;  // 0: the default size
  };
  struct Slider {
    StyleBox track{Color{1, 1, 1, 0.2f}, 6};
    StyleBox fill{Color{0.4f, 0.6f, 1, 1}, 6};
    TextureRef grabber;          // null: a plain white disc
    TextureRef grabber_hovered;  // null: the same as `grabber`
    // The grabber's side in units (0: its picture's size), and the least it is drawn in points:
    // a knob a thumb can find on a small screen.
    float grabber_size = 0.0f;
    float grabber_min_points = 0.0f;
  };
  struct Toggle {
    Color on{0.3f, 0.75f, 0.45f, 1};
    Color off{0.45f, 0.48f, 0.56f, 1};
    Color knob{1, 1, 1, 1};
    // The least height of the switch as drawn, in points.
    float min_points = 0.0f;
  };

  FontFace default_font;
  float default_font_size = 16.0f;
  Color label_color = colors::WHITE;
  Entry entry;
  Slider slider;
  Toggle toggle;
  // Drawn around the widget that keyboard or controller focus is on (buttons, toggles,
  // sliders), `focus_outset` units outside its rectangle.
  StyleBox focus_ring = StyleBox(colors::TRANSPARENT, 10).set_border(3, colors::WHITE);
  float focus_outset = 4.0f;

  // What a finger and an eye need, in points of the window (see Gui::points_per_unit), whatever
  // the units say: every button, toggle, slider and entry takes presses over at least
  // `min_touch_points` each way; a label's text is at least `min_text_points` high unless its
  // settings say otherwise, a control's text at least `min_control_text_points`. 0: no floor.
  float min_touch_points = 0.0f;
  float min_text_points = 0.0f;
  float min_control_text_points = 0.0f;

  static const Theme& fallback();

  // `units`, raised to `points` of the window where it is less (none: 0 points).
  static float at_least(float units, float points, float points_per_unit) {
    return points > 0 && points_per_unit > 0 ? std::max(units, points / points_per_unit) : units;
  }

  // The size to draw at: `size` when set, else the theme's default.
  float font_size_or_default(float size) const { return size > 0 ? size : default_font_size; }
  FontFace font_or_default(FontFace f) const { return f ? f : default_font; }
};

}  // namespace eng
