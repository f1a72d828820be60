#pragma once
// A short text standing in the world: the "+150" over a house, the "POF!" over a crash. It uses the
// title font with a dark outline and a soft drop shadow, as every label of the game does, centred
// horizontally on its origin with its top `top` units above it. All world texts share one glyph
// page and its texture, so the pop-ups of a race cost one texture between them; when the page
// fills up it is wiped and every text lays itself out again.

#include <string>

#include "engine/item.h"
#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_layout.h"
#include "engine/texture.h"

namespace tavro {

class PopupText : public eng::Item {
 public:
  PopupText(std::string text, const eng::Color& col, float size, float outline = 10.0f);

  const std::string& text() const { return _text; }
  const eng::Color& color() const { return _col; }
  float size() const { return _size; }
  // The text's top edge, relative to the origin (negative: above it).
  void set_top(float y) { _top = y, queue_redraw(); }

  void update(double dt) override;

  // The title font, loaded once from the asset folder; null when it cannot be read.
  static eng::Font* title_font();

 protected:
  void draw(eng::Canvas& c) override;

 private:
  std::string _text;
  eng::Color _col;
  float _size;
  float _outline;
  float _top = 0.0f;
  std::uint64_t _epoch = ~std::uint64_t(0);
};

}  // namespace tavro
