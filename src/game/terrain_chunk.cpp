#include "game/terrain_chunk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rules/rng.h"

namespace tavro {

using eng::Color;
using V = eng::Vec2;

void TerrainChunk::setup(const Route& r, double a, double b, const ThemePalette& p) {
  route = &r;
  x0 = a;
  x1 = b;
  pal = &p;
  queue_redraw();
}

void TerrainChunk::draw_into(eng::Canvas& c) const {
  if (!route || !pal) return;
  const Route& R = *route;
  const ThemePalette& P = *pal;
  // The chunk's scenery has a seed of its own, from its place and the race's seed, summed
  // unsigned: the same bits as ever, and a sum that wraps instead of overflowing.
  const auto place = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(x0)));
  Rng rng(place * 31u + static_cast<uint64_t>(R.seed));

  std::vector<double> xs;
  for (double x = x0 - 4; x <= x1 + STEP; x += STEP) xs.push_back(x);
  std::vector<V> upper, lower;
  upper.reserve(xs.size());
  lower.reserve(xs.size());
  for (double x : xs) {
    double cy = R.center(x), hw = R.half_w(x);
    upper.push_back({float(x), float(cy - hw)});
    lower.push_back({float(x), float(cy + hw)});
  }

  // 1. Snow blotches, six columns, upper side then lower side. They differ from the snow by a few
  // levels, so a soft edge would change no pixel by more than a level or two: they have none.
  const Color blotch = Pal::alpha(P.snow_shade, 0.55f);
  c.set_fringe(0);
  for (double x = x0; x < x1; x += 110) {
    for (int side : {-1, 1}) {
      double depth = rng.range(60, 420);
      double y = R.center(x) + side * (R.half_w(x) + depth);
      double shift = rng.range(0, 80);
      double radius = rng.range(30, 70);
      c.set_transform({float(x + shift), float(y)}, 0, {1, 0.35f});
      c.circle({0, 0}, float(radius), blotch);
      c.reset_transform();
    }
  }
  c.set_fringe(1);

  // 2. The road surface: the polygon between the two edges, laid down as one quad per step. An
  // ear-clipped outline would give long slivers across the whole chunk, which a software
  // rasteriser pays for by their bounding boxes. Each quad reaches two units into the next: the
  // ice is opaque, so the overlap never shows, while on the straight start a quad is an upright
  // rectangle, which the software renderer fills as a whole-pixel rectangle, truncating its width
  // and leaving a hairline gap beside its neighbour. The banks drawn over the edges hide that
  // the surface has no soft fringe of its own.
  {
    const eng::Rgba8 ice = eng::Rgba8::from(P.ice);
    std::vector<eng::Vertex> verts;
    std::vector<std::uint32_t> idx;
    verts.reserve(upper.size() * 4);
    idx.reserve(upper.size() * 6);
    for (size_t i = 1; i < upper.size(); ++i) {
      const V over{2.0f, 0.0f};
      const auto b = std::uint32_t(verts.size());
      verts.push_back({upper[i - 1], ice, {-1, -1}});
      verts.push_back({upper[i] + over, ice, {-1, -1}});
      verts.push_back({lower[i] + over, ice, {-1, -1}});
      verts.push_back({lower[i - 1], ice, {-1, -1}});
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(b + k);
    }
    c.mesh(nullptr, verts, idx);
  }

  // Every line of a chunk starts where its road surface does, on the upright left edge that covers
  // the previous chunk's tails. A stroke's end is square to its first piece, so on a slanting bank
  // it would leave a thin wedge of that edge bare, where the previous chunk's line lies buried
  // under the ice: a light hairline across each see-through line at every chunk border. A short
  // level first piece makes the end upright; two units are long enough for the join after it to
  // stay clear of the end, and the line strays from the edge by a fraction of a unit there.
  auto upright_start = [](std::vector<V> pts) {
    if (pts.size() >= 2) {
      const float lead = std::min(2.0f, (pts[1].x - pts[0].x) * 0.5f);
      if (lead > 0.0f) pts.insert(pts.begin() + 1, pts.front() + V{lead, 0.0f});
    }
    return pts;
  };

  // 3. Lengthwise streaks, their phase set by the route's seed.
  const double offs[3] = {-0.55, 0.05, 0.5};
  const float widths[3] = {10, 16, 7};
  const Color streak = Pal::alpha(P.ice_light, 0.45f);
  const double seed_rad = double(R.seed);
  std::vector<V> line(xs.size());
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < xs.size(); ++i) {
      double x = xs[i];
      double o = offs[k] + 0.1 * std::sin(0.0037 * x + 2.1 * k + seed_rad);
      line[i] = {float(x), float(R.center(x) + R.half_w(x) * o)};
    }
    c.polyline(upright_start(line), streak, widths[k]);
  }

  // 4. Cracks.
  for (int n = 0; n < 5; ++n) {
    double px = rng.range(x0, x1);
    double py = R.center(px) + rng.range(-0.8, 0.8) * R.half_w(px);
    int64_t segs = rng.int_range(3, 5);
    std::vector<V> pts{{float(px), float(py)}};
    for (int64_t i = 0; i < segs; ++i) {
      py += rng.range(-14, 14);
      px += rng.range(14, 34);
      pts.push_back({float(px), float(py)});
    }
    c.polyline(pts, P.crack, 2);
  }

  // 5. Sparkles.
  const Color sparkle(1, 1, 1, 0.8f);
  for (int n = 0; n < 6; ++n) {
    double px = rng.range(x0, x1);
    double py = R.center(px) + rng.range(-0.85, 0.85) * R.half_w(px);
    float r = float(rng.range(3, 6));
    V p{float(px), float(py)};
    c.line(p - V{r, 0}, p + V{r, 0}, sparkle, 2);
    c.line(p - V{0, r}, p + V{0, r}, sparkle, 2);
  }

  // The bank lines, with the points dropped that lie on a straight run (the straight start): the
  // same line, but one long piece, where the software renderer would otherwise fill each short
  // upright piece as a whole-pixel rectangle and leave hairline gaps between them.
  auto shifted = [&upright_start](const std::vector<V>& pts, float dy) {
    std::vector<V> out;
    out.reserve(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      const bool inner = i > 0 && i + 1 < pts.size();
      if (inner && (pts[i] - pts[i - 1]).cross(pts[i + 1] - pts[i]) == 0.0f) continue;
      out.push_back(pts[i] + V{0, dy});
    }
    return upright_start(std::move(out));
  };
  // The bank lines lie on one another, and only their lower sides show (the lines run left to
  // right, so that is their right-hand side): the next line up covers the upper side of each, and
  // the lip's upper side is snow on snow.
  // 6. Upper bank: its shadow on the ice, the bank line, the lip.
  c.set_stroke_edges(eng::StrokeEdges::Right);
  c.polyline(shifted(upper, 9), Pal::alpha(P.ice_dark, 0.7f), 18);
  c.polyline(shifted(upper, 0), P.snow_shade, 8);
  c.polyline(shifted(upper, -3), P.snow, 6);
  // 7. Lower bank: its face, the edge line, a highlight on the ice.
  c.polyline(shifted(lower, 6), P.snow_shade, 14);
  c.set_stroke_edges(eng::StrokeEdges::Both);
  c.polyline(shifted(lower, 0), P.ice_dark, 3);
  c.polyline(shifted(lower, -6), Pal::alpha(P.ice_light, 0.6f), 6);
}

}  // namespace tavro
