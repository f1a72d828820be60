#pragma once
// The star rating of a race: three stars in a row, the first `count` of them filled in yellow
// with a dark rim, the others faint. Any count below 0 shows three faint stars and any count
// above 3 three filled ones. It ignores the pointer.

#include "engine/ui/widget.h"

namespace tavro {

class Stars : public eng::Widget {
 public:
  explicit Stars(int n, float radius = 16.0f);

  int count() const { return _count; }
  float r() const { return _r; }
  // Stars drawn filled: the count held within 0..3.
  int filled() const;

  // A five-pointed star with tip radius `r` (inner corners at 0.45 r), point up, and behind it,
  // unless `outline` is fully transparent, the same star grown by 3 units along every ray.
  static void draw_star(eng::Canvas& c, eng::Vec2 center, float r, const eng::Color& col,
                        const eng::Color& outline);

 protected:
  void draw(eng::Canvas& c) override;

 private:
  int _count;
  float _r;
};

}  // namespace tavro
