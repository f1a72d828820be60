#pragma once
// One piece of widget text: a string in a font and style, optionally wrapped to a width, measured
// once and drawn into a rectangle with horizontal and vertical alignment. Labels, buttons and
// text entries keep one each. Measuring shapes the text, so the block keeps its wrapped lines and
// metrics until the text, the font, the style or the wrap width change.
//
// Wrapping breaks lines between words; a word wider than the line on its own is split between
// characters. Line breaks in the text are kept. Unwrapped, a line can be fitted to a width
// instead: one too wide for it is cut between characters and ends in an ellipsis, so a reader
// sees the name goes on rather than half a letter.

#include <string>
#include <string_view>

#include "engine/text/text_layout.h"
#include "engine/ui/font_face.h"
#include "engine/ui/label_settings.h"
#include "engine/ui/widget.h"

namespace eng {

class Canvas;
class Scene;

class TextBlock {
 public:
  void set_text(std::string_view t);
  const std::string& text() const { return _text; }
  void set_font(FontFace f);
  FontFace font() const { return _font; }
  void set_style(const TextStyle& s);
  const TextStyle& style() const { return _style; }
  // <= 0: no wrapping.
  void set_wrap_width(float w);
  // Without wrapping, the width a line is shortened to with an ellipsis; <= 0: never shortened.
  void set_fit_width(float w);

  // The text as drawn (with the wrapping's line breaks).
  const std::string& lines();
  const TextMetrics& metrics();
  // Width with the outline on both sides, height of the lines.
  Vec2 size();

  // Draws the text aligned in `r` (Fill counts as Begin). Nothing without a font or a scene.
  void draw(Canvas& c, Scene* scene, const Rect& r, Align h, Align v);

  // `text` broken into lines no wider than `width` (see the story above).
  static std::string wrap(Font& font, std::string_view text, const TextStyle& style, float width);
  // A text style from a label's settings, with the theme's font size where the settings have none,
  // raised to its least size in points at `points_per_unit` (see Theme::min_text_points).
  static TextStyle style_of(const LabelSettings& s, const Theme& theme,
                            float points_per_unit = 1.0f);

 private:
  void _refresh();

  std::string _text;
  FontFace _font;
  TextStyle _style;
  float _wrap = 0.0f;
  float _fit = 0.0f;
  bool _dirty = true;
  std::string _lines;
  TextMetrics _metrics;
};

}  // namespace eng
