#pragma once
// The look that widgets share unless they set their own: the default font and size, the colour of
// labels, the text entry's boxes and colours, and the slider's track, fill and grabber. A widget
// without a theme of its own uses its nearest ancestor's; with none in the tree it falls back to
// `Theme::fallback()`, a plain look that needs no files (no font: text is not drawn).
//
// A theme is a plain value owned by whoever made it (a kit that keeps it for the whole run);
// widgets hold a link to it, never a copy.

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
  };
  struct Toggle {
    Color on{0.3f, 0.75f, 0.45f, 1};
    Color off{0.45f, 0.48f, 0.56f, 1};
    Color knob{1, 1, 1, 1};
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

  static const Theme& fallback();

  // The size to draw at: `size` when set, else the theme's default.
  float font_size_or_default(float size) const { return size > 0 ? size : default_font_size; }
  FontFace font_or_default(FontFace f) const { return f ? f : default_font; }
};

}  // namespace eng
