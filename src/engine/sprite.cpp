/*
 * Anchors the image's rectangle around the item's origin, and drawing fills that same rectangle.
 */
#include "engine/sprite.h"

namespace eng {

Rect Sprite::rect() const {
  if (!_tex) return {};
  Vec2 size = _region ? _region->size() : _tex->size();
  Vec2 at;
  switch (_anchor) {
    case Anchor::Center:
      at = size * -0.5f;
      break;
    case Anchor::BottomCenter:
      // A 40 by 60 region of a larger texture gives (-20, -60) here.
      at = {-size.x * 0.5f, -size.y};
      break;
    case Anchor::TopLeft:
      break;
  }
  return {at + _offset, size};
}

void Sprite::draw(Canvas& c) {
  if (!_tex) return;
  c.texture_rect(_tex, rect(), colors::WHITE, _flip_h, _region);
}

}  // namespace eng
