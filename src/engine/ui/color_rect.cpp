#include "engine/ui/color_rect.h"

#include "engine/canvas.h"

namespace eng {

namespace {
// Only the middle of the 4 x 4 picture is sampled, so filtering never reaches its edges.
const TextureRef& white() {
  static const TextureRef t = Texture::solid(4, 4, colors::WHITE);
  return t;
}
}  // namespace

void ColorRect::draw(Canvas& c) {
  if (_color.a <= 0 || size().x <= 0 || size().y <= 0) return;
  c.texture_rect(white(), local_rect(), _color, false, Rect{1, 1, 2, 2});
}

}  // namespace eng
