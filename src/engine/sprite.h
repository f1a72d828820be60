#pragma once
// An item that shows one image. By default the image is centred on the item's origin; the
// bottom-centre anchor stands things on their feet (the origin is the middle of the image's bottom
// edge), and top-left puts the origin at the image's corner. An offset moves the image from its
// anchor, in image pixels; the item's scale sizes it. Mirroring flips the image left to right in
// place. The tint is the item's own colour multiplier (self_modulate), so its children keep their
// colours.

#include <optional>

#include "engine/item.h"
#include "engine/texture.h"

namespace eng {

class Sprite : public Item {
 public:
  enum class Anchor { Center, BottomCenter, TopLeft };

  Sprite() = default;
  explicit Sprite(TextureRef tex, Anchor anchor = Anchor::Center)
      : _tex(std::move(tex)), _anchor(anchor) {}

  const TextureRef& texture() const { return _tex; }
  void set_texture(TextureRef t) { _tex = std::move(t), queue_redraw(); }
  Anchor anchor() const { return _anchor; }
  void set_anchor(Anchor a) { _anchor = a, queue_redraw(); }
  Vec2 offset() const { return _offset; }
  void set_offset(Vec2 o) { _offset = o, queue_redraw(); }
  bool flip_h() const { return _flip_h; }
  void set_flip_h(bool on) {
    if (on != _flip_h) _flip_h = on, queue_redraw();
  }
  // Shows only this part of the image (pixels).
  void set_region(std::optional<Rect> r) { _region = r, queue_redraw(); }
  void set_tint(const Color& c) { set_self_modulate(c); }
  // The image's rectangle in local units.
  Rect rect() const;

 protected:
  void draw(Canvas& c) override;

 private:
  TextureRef _tex;
  Anchor _anchor = Anchor::Center;
  Vec2 _offset;
  bool _flip_h = false;
  std::optional<Rect> _region;
};

}  // namespace eng
