#pragma once
// The text settings of one label: font, size, colour, outline and shadow. A label keeps its own
// copy, so recolouring one label (a status line, a toast) never touches another. An empty font
// falls back to the theme's default font, a size of 0 to the theme's default size; on a small
// screen the size is raised to the theme's least (or the settings' own).

#include "engine/color.h"
#include "engine/geom.h"
#include "engine/ui/font_face.h"

namespace eng {

struct LabelSettings {
  FontFace font;
  float size = 0.0f;
  Color color = colors::WHITE;
  float outline = 0.0f;
  Color outline_color = colors::BLACK;
  Color shadow_color = colors::TRANSPARENT;  // alpha 0: no shadow
  Vec2 shadow_offset;
  float shadow_size = 0.0f;  // blur radius; 0 or 1 is a hard shadow
  // The least size in points of the window the text is drawn at (see Theme::min_text_points);
  // below 0: the theme's.
  float min_points = -1.0f;

  bool operator==(const LabelSettings&) const = default;
};

}  // namespace eng
