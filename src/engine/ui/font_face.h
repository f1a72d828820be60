#pragma once
// A font as the widgets use it: a loaded TrueType font plus the `wght` to draw it at (0: the
// font's default). The font itself is owned elsewhere (a font cache that lives for the run);
// this is only a link, cheap to copy into every label's settings.

namespace eng {

class Font;

struct FontFace {
  Font* font = nullptr;
  float weight = 0.0f;

  explicit operator bool() const { return font != nullptr; }
  bool operator==(const FontFace&) const = default;
};

}  // namespace eng
