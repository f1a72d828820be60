#pragma once
// A short text standing in the world: the "+150" over a house, the "POF!" over a crash. It is the
// look of every label of the game (title font, a dark outline, a soft drop shadow), centred
// horizontally on the item's origin with its top `top` units above it, so the item can scale and
// fade about that origin. The glyphs go to the scene's shared text atlas.

#include <string>

#include "engine/item.h"
#include "engine/text/font.h"
#include "engine/text_item.h"

namespace tavro {

class PopupText : public eng::Item {
 public:
  // `font` (the title font) may be null: no glyphs (tests without the game's files).
  PopupText(eng::Font* font, std::string text, const eng::Color& col, float size,
            float outline = 10.0f);

  const std::string& text() const { return _label->text(); }
  const eng::Color& color() const { return _col; }
  float width() const { return _width; }
  // The text's top edge, relative to the origin (negative: above it).
  void set_top(float y);

 private:
  eng::TextItem* _label = nullptr;
  eng::Color _col;
  float _width = 0.0f;
};

}  // namespace tavro
