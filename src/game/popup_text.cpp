/*
 * Builds a styled label as a child item and centres it using the width measured once at
 * construction.
 */
#include "game/popup_text.h"

namespace tavro {

namespace {
const eng::Color LABEL_INK = eng::Color::hex("0b1330");
}

PopupText::PopupText(eng::Font* font, std::string text, const eng::Color& col, float size,
                     float outline)
    : _col(col) {
  eng::TextStyle st;
  st.size = size;
  st.color = {col.r, col.g, col.b, col.a};
  st.outline = outline;
  st.outline_color = {LABEL_INK.r, LABEL_INK.g, LABEL_INK.b, LABEL_INK.a};
  // A label without an outline gets no shadow either.
  if (outline > 0) {
    st.shadow_color = {0, 0, 0, 0.35f};
    st.shadow_dy = 3;
  }
  _label = add<eng::TextItem>(font, std::move(text), st);
  _width = _label->width();
  set_top(0.0f);
}

void PopupText::set_top(float y) {
  // A label 80 wide starts at x = -40.
  _label->set_position({-_width * 0.5f, y});
}

}  // namespace tavro
