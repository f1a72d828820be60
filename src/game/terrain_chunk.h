#pragma once
// One 600-unit stretch of the ground: snow blotches beside the road, the icy road with its streaks,
// cracks and sparkles, and the two snow banks. It traces the route's own centre line and width, so
// the road drawn is the road the sled is held on. The random details come from a generator
// re-seeded from the chunk's start and the route's seed at every drawing, so a redraw, or another
// device with the same route, gives the very same ground. Chunks are not tinted.

#include "engine/item.h"
#include "look/pal.h"
#include "rules/route.h"

namespace tavro {

class TerrainChunk : public eng::Item {
 public:
  static constexpr double STEP = 24.0;

  void setup(const Route& r, double a, double b, const ThemePalette& p);

  const Route* route = nullptr;
  double x0 = 0.0;
  double x1 = 0.0;
  const ThemePalette* pal = nullptr;

  // The chunk's drawing, as the scene records it; public so a test can compare two recordings.
  void draw_into(eng::Canvas& c) const;

 protected:
  void draw(eng::Canvas& c) override { draw_into(c); }
};

}  // namespace tavro
