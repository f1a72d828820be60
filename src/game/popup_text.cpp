#include "game/popup_text.h"

#include <cstdio>
#include <memory>

#include "game/world_view.h"

namespace tavro {

namespace {
const eng::Color LABEL_INK = eng::Color::hex("0b1330");
}

eng::Font* PopupText::title_font() {
  static std::unique_ptr<eng::Font> font = [] {
    eng::FontLoad f = eng::Font::load(WorldView::asset_root() + "/fonts/LilitaOne.ttf");
    if (!f) std::fprintf(stderr, "%s\n", f.error.c_str());
    return std::move(f.font);
  }();
  return font.get();
}

PopupText::PopupText(std::string text, const eng::Color& col, float size, float outline)
    : _col(col) {
  eng::TextStyle st;
  st.size = size;
  st.color = {col.r, col.g, col.b, col.a};
  st.outline = outline;
  st.outline_color = {LABEL_INK.r, LABEL_INK.g, LABEL_INK.b, LABEL_INK.a};
  if (outline > 0) {
    st.shadow_color = {0, 0, 0, 0.35f};
    st.shadow_dy = 3;
  }
  _label = add<eng::TextItem>(title_font(), std::move(text), st);
  _width = _label->width();
  set_top(0.0f);
}

void PopupText::set_top(float y) {
  _label->set_position({-_width * 0.5f, y});
}

}  // namespace tavro
