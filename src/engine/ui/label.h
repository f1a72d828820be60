#pragma once
// A line or a paragraph of text with its own text settings (font, size, colour, outline,
// shadow), aligned inside its rectangle. With wrapping on, lines break between words to fit the
// width (a word too wide for a line is split) and the label asks for no width of its own; with
// clipping on, a line too wide for the rectangle is cut between characters and ends in an
// ellipsis (anything past the rectangle is cut off) and the label asks for no width either.
// Labels ignore the pointer by default, so a label over a button never steals its presses.

#include <string>

#include "engine/ui/label_settings.h"
#include "engine/ui/text_block.h"
#include "engine/ui/widget.h"

namespace eng {

class Label : public Widget {
 public:
  // Without settings of its own the label draws in the theme's font, size and label colour.
  explicit Label(std::string text = {});
  Label(std::string text, const LabelSettings& settings);

  void set_text(std::string t);
  const std::string& text() const { return _text; }
  const LabelSettings& settings() const { return _settings; }
  void set_settings(const LabelSettings& s);
  void set_font_color(const Color& c);
  void set_outline_color(const Color& c);
  // Begin / Center / End (Fill reads as Begin) for each axis.
  void set_text_align(Align h, Align v = Align::Begin);
  Align text_h_align() const { return _h; }
  Align text_v_align() const { return _v; }
  void set_wrap(bool on);
  bool wrap() const { return _wrap; }
  void set_clip_text(bool on);
  bool clip_text() const { return _clip_text; }

  // The size the text is drawn at, in units: the settings' raised to their least in points.
  float text_size() const;
  // The text as drawn, with the breaks wrapping put in.
  const std::string& shown_lines();
  // Lines of text as drawn.
  int line_count();

 protected:
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;
  void resized() override;

 private:
  void _sync() const;

  std::string _text;
  LabelSettings _settings;
  bool _own_color = true;  // false: the theme's label colour
  Align _h = Align::Begin;
  Align _v = Align::Begin;
  bool _wrap = false;
  bool _clip_text = false;
  mutable TextBlock _block;
};

}  // namespace eng
