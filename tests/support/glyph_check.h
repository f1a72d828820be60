#pragma once
// Whether the words a frame shows are the words its items laid out. The frame is built, then the
// same scene is built again over a fresh glyph atlas, where every text is laid out anew with room
// for all its glyphs; the two are compared glyph by glyph. Each triangle that samples a glyph page
// is taken with its corners on screen, its colours and the texels under it, so a glyph drawn from
// a place of a page that now holds another picture (or nothing), a glyph missing and a glyph too
// many all show up as triangles found in one frame and not in the other. Plain shapes batched
// with the text (they sample the page's white rows) are left out. Nothing is rasterised: the
// check costs the same at any window size.
//
//   std::vector<glyph_check::Difference> d = glyph_check::differences(scene, renderer, {W, H});

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/text_atlas.h"

namespace glyph_check {

struct GlyphTriangle {
  std::array<std::int32_t, 6> at{};  // corners, in 1/16 output pixels
  std::array<std::uint32_t, 3> colour{};
  std::int32_t texels_w = 0, texels_h = 0;
  std::uint64_t texels = 0;  // a hash of the texels under the triangle
  auto operator<=>(const GlyphTriangle&) const = default;
  // The middle of the triangle in output pixels.
  float x() const { return float(at[0] + at[2] + at[4]) / 48.0f; }
  float y() const { return float(at[1] + at[3] + at[5]) / 48.0f; }
};

// Whether `t` shows one of the pages of `atlas`.
inline bool is_page(eng::TextAtlas& atlas, const eng::TextureRef& t) {
  for (int p = 0; p < atlas.atlas().page_count(); ++p)
    if (atlas.texture(p) == t) return true;
  return false;
}

// An atlas as a scene makes it, holding nothing yet.
inline std::unique_ptr<eng::TextAtlas> fresh_atlas() {
  return std::make_unique<eng::TextAtlas>();
}

// Every glyph triangle of the frame `r` built last, sorted.
inline std::vector<GlyphTriangle> glyph_triangles(const eng::Renderer& r, eng::TextAtlas& atlas) {
  std::vector<GlyphTriangle> out;
  const auto& verts = r.vertices();
  const auto& idx = r.indices();
  for (const eng::Renderer::Batch& b : r.batches()) {
    if (!b.texture || !is_page(atlas, b.texture)) continue;
    const eng::Texture& tex = *b.texture;
    const float tw = float(tex.width()), th = float(tex.height() + eng::Texture::EXTRA_ROWS);
    const auto& px = tex.pixels();
    for (std::uint32_t i = b.first_index; i + 2 < b.first_index + b.index_count; i += 3) {
      const SDL_Vertex* v[3];
      for (int k = 0; k < 3; ++k) v[k] = &verts[std::size_t(b.first_vertex + idx[i + k])];
      float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
      for (const SDL_Vertex* p : v) {
        u0 = std::min(u0, p->tex_coord.x * tw), u1 = std::max(u1, p->tex_coord.x * tw);
        v0 = std::min(v0, p->tex_coord.y * th), v1 = std::max(v1, p->tex_coord.y * th);
      }
      if (v1 > float(tex.height()) + 0.01f) continue;  // a plain shape on the white rows
      GlyphTriangle g;
      for (int k = 0; k < 3; ++k) {
        g.at[std::size_t(2 * k)] = std::int32_t(std::lround(v[k]->position.x * 16.0f));
        g.at[std::size_t(2 * k + 1)] = std::int32_t(std::lround(v[k]->position.y * 16.0f));
        const SDL_Color c = v[k]->color;
        g.colour[std::size_t(k)] =
            std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 8 | c.a;
      }
      // A clipped glyph's corners lie between texels: a hundredth of a texel either way is the
      // same place, whichever part of a page the glyph sits in.
      const int x0 = std::clamp(int(std::floor(u0 + 0.01f)), 0, tex.width());
      const int x1 = std::clamp(int(std::ceil(u1 - 0.01f)), x0, tex.width());
      const int y0 = std::clamp(int(std::floor(v0 + 0.01f)), 0, tex.height());
      const int y1 = std::clamp(int(std::ceil(v1 - 0.01f)), y0, tex.height());
      g.texels_w = x1 - x0, g.texels_h = y1 - y0;
      std::uint64_t h = 1469598103934665603ull;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const std::size_t at = (std::size_t(y) * std::size_t(tex.width()) + std::size_t(x)) * 4;
          for (int c = 0; c < 4; ++c) h = (h ^ px[at + std::size_t(c)]) * 1099511628211ull;
        }
      g.texels = h;
      out.push_back(g);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Difference {
  GlyphTriangle glyph;
  bool shown = false;  // shown and not expected; else expected and not shown
};

// Builds a frame of `scene` for an output of `pixels` and compares it with the same frame over a
// fresh atlas. The scene keeps its own atlas; its items lay their text out again on the next frame.
inline std::vector<Difference> differences(eng::Scene& scene, eng::Renderer& r, eng::Vec2 pixels) {
  r.build(scene, pixels);
  const std::vector<GlyphTriangle> shown = glyph_triangles(r, scene.text_atlas());
  std::unique_ptr<eng::TextAtlas> own = scene.swap_text_atlas(fresh_atlas());
  r.build(scene, pixels);
  const std::vector<GlyphTriangle> expected = glyph_triangles(r, scene.text_atlas());
  scene.swap_text_atlas(std::move(own));
  std::vector<Difference> out;
  std::size_t i = 0, j = 0;
  while (i < shown.size() || j < expected.size()) {
    if (j == expected.size() || (i < shown.size() && shown[i] < expected[j])) {
      out.push_back({shown[i++], true});
    } else if (i == shown.size() || expected[j] < shown[i]) {
      out.push_back({expected[j++], false});
    } else {
      ++i, ++j;
    }
  }
  return out;
}

}  // namespace glyph_check
