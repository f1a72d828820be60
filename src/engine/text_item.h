#pragma once
// An item that shows one string in one style: a pop-up, a caption, a number. It lays the text out
// again only when its text, font or style changes. The item's origin is the top-left of the first
// line, or its baseline, as the style says; `set_centered` puts the middle of the text there.

#include <string>

#include "engine/item.h"
#include "engine/text/font.h"
#include "engine/text/text_layout.h"

namespace eng {

class TextItem : public Item {
 public:
  TextItem() = default;
  TextItem(Font* font, std::string text, const TextStyle& style)
      : _font(font), _text(std::move(text)), _style(style) {}

  void set_font(Font* f) { _font = f, queue_redraw(); }
  Font* font() const { return _font; }
  void set_text(std::string t) {
    if (t != _text) _text = std::move(t), queue_redraw();
  }
  const std::string& text() const { return _text; }
  void set_style(const TextStyle& s) { _style = s, queue_redraw(); }
  const TextStyle& style() const { return _style; }
  void set_centered(bool on) { _centered = on, queue_redraw(); }
  // The advance of the widest line, in units (outline not included).
  float width();

 protected:
  void draw(Canvas& c) override;

 private:
  Font* _font = nullptr;
  std::string _text;
  TextStyle _style;
  bool _centered = false;
};

}  // namespace eng
