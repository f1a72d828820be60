#pragma once
// The star rating of a race: three stars in a row, the first `count` of them filled in yellow
// with a dark rim, the others pale in a faint dark rim (seen on light cards and dark panels). Any
// count below 0 shows three faint stars and any count above 3 three filled ones. It ignores the
// pointer. A screen that pops the stars in one by one lights fewer of them for a while (`light`),
// the last lit one drawn larger while it pops. The stars are the palette's
// (`Pal::draw_star`), the same as over the star houses of the race.

#include "engine/ui/widget.h"

namespace tavro {

class Stars : public eng::Widget {
 public:
  explicit Stars(int n, float radius = 16.0f);

  int count() const { return _count; }
  float r() const { return _r; }
  // Stars drawn filled: the count held within 0..3.
  int filled() const;
  // Draws only the first `n` of the filled stars filled, the `n`-th at `pop` times its size.
  void light(int n, float pop = 1.0f);
  int lit() const { return _lit; }

 protected:
  void draw(eng::Canvas& c) override;

 private:
  int _count;
  float _r;
  int _lit;
  float _pop = 1.0f;
};

}  // namespace tavro
