#pragma once
// A picture filling its rectangle. `Cover` (the default) scales it to cover the whole rectangle
// keeping its aspect and crops what overflows, evenly on both sides; `Fit` shows all of it inside
// the rectangle; `Stretch` ignores the aspect. Pictures ignore the pointer unless told otherwise.

#include "engine/texture.h"
#include "engine/ui/widget.h"

namespace eng {

class Picture : public Widget {
 public:
  enum class Mode { Cover, Fit, Stretch };

  explicit Picture(TextureRef tex = nullptr, Mode mode = Mode::Cover);

  void set_texture(TextureRef t) { _tex = std::move(t), queue_redraw(); }
  const TextureRef& texture() const { return _tex; }
  void set_mode(Mode m) { _mode = m, queue_redraw(); }
  void set_tint(const Color& c) { _tint = c, queue_redraw(); }

  // The part of the picture shown (pixels) and where it goes (local units).
  struct Placement {
    Rect src;
    Rect dst;
  };
  Placement placement() const;

 protected:
  void draw(Canvas& c) override;

 private:
  TextureRef _tex;
  Mode _mode;
  Color _tint = colors::WHITE;
};

}  // namespace eng
