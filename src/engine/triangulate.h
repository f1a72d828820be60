#pragma once
// Filling simple polygons, convex or not, by ear clipping. Hand-made outlines come with repeated
// points, points on a straight edge and the odd spike; those are dropped first, so what reaches
// the clipper is a clean ring. A polygon with no area gives no triangles. When the clipper finds
// no ear (a self-touching outline, float trouble), it cuts the most convex corner anyway, so the
// walk always ends and most of the shape still shows.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/geom.h"

namespace eng {

// Triangles of the polygon `pts` (either winding) as triples of indices into `pts`.
std::vector<std::uint32_t> triangulate(std::span<const Vec2> pts);

// Twice the signed area (positive when the points turn clockwise on a y-down screen).
float signed_area2(std::span<const Vec2> pts);

}  // namespace eng
