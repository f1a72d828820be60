#pragma once
// A push button: a style box and a text colour for each state (normal, hovered, pressed,
// disabled, focused), its text centred in the box's content area. A press fires `pressed` once,
// when the pointer (or the finger) that went down on the button comes up again inside it; sliding
// off before letting go cancels. A press of the pointer never gives it keyboard focus; arrows,
// Tab or a pad bring focus to it, and then Enter, Space or the pad's A press it. While focused it
// draws its FOCUSED box over itself and the theme's focus ring around. Its minimum size holds the
// text and the box's margins.

#include <array>
#include <optional>
#include <string>

#include "engine/signal.h"
#include "engine/style_box.h"
#include "engine/ui/font_face.h"
#include "engine/ui/text_block.h"
#include "engine/ui/widget.h"

namespace eng {

class Button : public Widget {
 public:
  enum State { NORMAL = 0, HOVERED, PRESSED, DISABLED, FOCUSED, STATE_COUNT };

  explicit Button(std::string text = {});

  void set_text(std::string t);
  const std::string& text() const { return _text; }
  void set_style(State s, const StyleBox& box);
  const StyleBox& style(State s) const { return _styles[s]; }
  void set_text_color(State s, const Color& c);
  const Color& text_color(State s) const { return _colors[s]; }
  void set_font(FontFace f);
  void set_font_size(float size);
  void set_outline(float width, const Color& c);
  float outline() const { return _outline; }
  const Color& outline_color() const { return _outline_color; }
  // The size its text is drawn at, in units (the font size raised to the theme's least).
  float text_size() const;

  // The look being drawn: disabled, else pressed (held and inside), else hovered, else normal.
  State state() const;
  // Shows this look whatever the pointer does (galleries, screenshots); nullopt ends it.
  void preview_state(std::optional<State> s) { _preview = s, queue_redraw(); }
  // Held down with the pointer still over it.
  bool held() const { return _down && _inside; }

  Signal<> pressed;

  bool pointer_input(const UiPointer& e) override;
  void pointer_cancelled() override;
  bool activate() override;
  std::string nav_name() const override { return _text; }

 protected:
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;
  void hover_changed() override;
  bool takes_nav() const override { return true; }

 private:
  void _sync() const;

  std::string _text;
  std::array<StyleBox, STATE_COUNT> _styles;
  std::array<Color, STATE_COUNT> _colors;
  FontFace _font;
  float _font_size = 0.0f;
  float _outline = 0.0f;
  Color _outline_color = colors::BLACK;
  std::optional<State> _preview;
  bool _down = false;
  bool _inside = false;
  int _pointer = -2;
  mutable TextBlock _block;
};

}  // namespace eng
