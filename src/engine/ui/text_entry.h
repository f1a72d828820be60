#pragma once
// A single-line text entry. It takes keyboard focus when pressed, and while focused the platform
// sends it typed text (so accents, dead keys, input methods and a phone's on-screen keyboard all
// work); Backspace and Delete remove a character, the arrows, Home and End move the caret, Enter
// fires `submitted`. A maximum length (in characters) refuses what would not fit: a paste that is
// too long is cut, and the caret stays after the last character that went in. Control characters
// and broken UTF-8 never reach the text.
//
// Its look comes from the theme (`Theme::Entry`): one box at rest, another while focused, the text,
// placeholder and caret colours. The text may be centred; a placeholder shows while it is empty.
// Every change of the text, typed or set, fires `text_changed`.

#include <string>

#include "engine/signal.h"
#include "engine/ui/text_block.h"
#include "engine/ui/widget.h"

namespace eng {

class TextEntry : public Widget {
 public:
  TextEntry();

  // Cut to the maximum length; the caret goes to the end.
  void set_text(const std::string& t);
  const std::string& text() const { return _text; }
  // In characters; 0 means no limit. A shorter limit cuts the text.
  void set_max_length(int n);
  int max_length() const { return _max; }
  void set_placeholder(std::string p);
  const std::string& placeholder() const { return _placeholder; }
  // Begin, Center or End.
  void set_text_align(Align h);
  // The caret, as a count of characters before it.
  int caret() const { return _caret; }
  void set_caret(int index);
  int length() const;

  Signal<const std::string&> text_changed;
  Signal<const std::string&> submitted;

  bool pointer_input(const UiPointer& e) override;
  bool accepts_focus() const override { return !disabled(); }
  bool takes_text() const override { return true; }
  void text_input(const std::string& utf8) override;
  bool key_input(const KeyEvent& e) override;
  void update(double dt) override;

  // Where the caret would sit, in local x, before character `index`.
  float caret_x(int index);
  // The size its text is drawn at, in units (see Button::text_size).
  float text_size() const;

 protected:
  Vec2 content_min_size() const override;
  void draw(Canvas& c) override;
  void focus_changed() override;
  // Its own focused box shows the focus; it draws no ring.
  bool takes_nav() const override { return true; }
  void resized() override;

 private:
  void _sync() const;
  void _changed();
  float _text_left();
  float _prefix_width(int index);

  std::string _text;
  std::string _placeholder;
  int _max = 0;
  int _caret = 0;
  Align _align = Align::Begin;
  double _blink = 0.0;
  mutable TextBlock _block;
  mutable TextBlock _hint;
};

}  // namespace eng
