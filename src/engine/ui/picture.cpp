/*
 * Works out a source rectangle in texture pixels and a destination in local units from the two
 * aspect ratios, then draws that pair with the tint.
 */
#include "engine/ui/picture.h"

#include "engine/canvas.h"

namespace eng {

Picture::Picture(TextureRef tex, Mode mode) : _tex(std::move(tex)), _mode(mode) {
  set_mouse_filter(MouseFilter::Ignore);
}

Picture::Placement Picture::placement() const {
  Placement p{{0, 0, 0, 0}, local_rect()};
  if (!_tex) return p;
  const float tw = float(_tex->width()), th = float(_tex->height());
  p.src = {0, 0, tw, th};
  const Vec2 s = size();
  if (_mode == Mode::Stretch || tw <= 0 || th <= 0 || s.x <= 0 || s.y <= 0) return p;
  const float k_box = s.x / s.y, k_pic = tw / th;
  if (_mode == Mode::Cover) {
    // A 200x100 picture in a 100x100 box: k_pic 2 beats k_box 1, so w is 100 and src starts at x
    // 50, losing 50 pixels on either side.
    if (k_pic > k_box) {
      float w = th * k_box;
      p.src = {(tw - w) * 0.5f, 0, w, th};
    } else {
      float h = tw / k_box;
      p.src = {0, (th - h) * 0.5f, tw, h};
    }
  } else {
    if (k_pic > k_box) {
      float h = s.x / k_pic;
      p.dst = {0, (s.y - h) * 0.5f, s.x, h};
    } else {
      float w = s.y * k_pic;
      p.dst = {(s.x - w) * 0.5f, 0, w, s.y};
    }
  }
  return p;
}

void Picture::draw(Canvas& c) {
  if (!_tex) return;
  Placement p = placement();
  c.texture_rect(_tex, p.dst, _tint, false, p.src);
}

}  // namespace eng
