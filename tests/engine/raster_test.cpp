// The engine's rasteriser against SDL's software renderer: the same scene drawn both ways gives the
// same picture, pixel for pixel within rounding.
#include "engine/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/item.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "render_fixture.h"

namespace {

struct Diff {
  int worst = 0;  // largest difference of one channel
  int off = 0;    // pixels with a channel more than `slack` apart
  int worst_x = 0, worst_y = 0;
};

Diff compare(const RenderFixture& a, const RenderFixture& b, int w, int h, int slack) {
  Diff d;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba p = a.at(x, y), q = b.at(x, y);
      int m = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      if (m > slack) ++d.off;
      if (m > d.worst) d.worst = m, d.worst_x = x, d.worst_y = y;
    }
  return d;
}

// A bit of everything the renderer draws: fringed shapes, gradients, strokes, additive light,
// tinted, faded, turned and mirrored images, plain patches stretched, large and tiny triangles,
// clipping.
void build(eng::Scene& scene, const eng::TextureRef& pic) {
  scene.set_clear_color({0.2f, 0.3f, 0.4f, 1});
  eng::Item* shapes = scene.root().add();
  shapes->set_draw([](eng::Canvas& c) {
    c.rect({10, 10, 120, 70}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.3f});
    c.circle({200, 60}, 45, {1, 0.8f, 0.1f, 0.8f});
    eng::Vec2 star[10];
    for (int k = 0; k < 10; ++k)
      star[k] = eng::Vec2{320, 70} +
                eng::Vec2::from_angle(-eng::PI / 2 + k * eng::PI / 5) * (k % 2 ? 20.0f : 55.0f);
    c.polygon(star, {0.3f, 1, 0.6f, 1});
    eng::Vec2 line[6] = {{20, 200}, {80, 130}, {140, 210}, {200, 120}, {260, 230}, {330, 150}};
    c.polyline(line, {0.9f, 0.9f, 1, 0.7f}, 7);
    c.rect_outline({30, 240, 300, 40}, {0, 0, 0, 1}, 3);
    c.circle({380, 250}, 2.5f, {1, 1, 1, 1});
    c.rect({-50, 280, 600, 20}, {0.1f, 0.1f, 0.1f, 0.5f});
  });
  eng::Item* light = scene.root().add();
  light->set_blend(eng::Blend::Add);
  light->set_draw([](eng::Canvas& c) { c.circle({150, 150}, 70, {0.5f, 0.3f, 0.1f, 0.6f}); });
  struct Pose {
    eng::Vec2 at;
    float scale, turn, alpha;
    eng::Color tint;
  };
  const Pose poses[] = {{{100, 120}, 1.0f, 0.0f, 1.0f, {1, 1, 1, 1}},
                        {{250, 150}, 0.45f, 0.3f, 1.0f, {1, 0.6f, 0.6f, 1}},
                        {{330, 220}, 1.7f, -0.8f, 0.5f, {1, 1, 1, 1}},
                        {{60, 260}, 0.8f, 0.0f, 0.8f, {0.4f, 1, 1, 1}}};
  for (const Pose& p : poses) {
    auto* s = scene.root().add<eng::Sprite>(pic);
    s->set_position(p.at);
    s->set_scale(p.scale);
    s->set_rotation(p.turn);
    s->set_alpha(p.alpha);
    s->set_self_modulate(p.tint);
  }
  // A tinted white patch stretched over an area, as a screen's dimming draws: the fill's path.
  eng::Item* dim = scene.root().add();
  dim->set_draw([](eng::Canvas& c) {
    static const eng::TextureRef white = eng::Texture::solid(4, 4, eng::colors::WHITE);
    c.texture_rect(white, {40, 90, 330, 150}, {0.03f, 0.05f, 0.15f, 0.62f}, false,
                   eng::Rect{1, 1, 2, 2});
    c.texture_rect(white, {5, 5, 30, 280}, {0.9f, 0.4f, 0.2f, 1.0f}, false, eng::Rect{1, 1, 2, 2});
  });
  eng::Item* clipped = scene.root().add();
  clipped->set_clip(eng::Rect{300, 100, 60, 50});
  clipped->set_draw([](eng::Canvas& c) { c.circle({330, 120}, 50, {1, 0, 1, 0.9f}); });
}

eng::TextureRef picture() {
  const int n = 48;
  std::vector<std::uint8_t> px(std::size_t(n * n * 4));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      std::uint8_t* p = &px[std::size_t((y * n + x) * 4)];
      const float d = std::hypot(x - n / 2 + 0.5f, y - n / 2 + 0.5f) / (n / 2);
      p[0] = std::uint8_t(x * 5), p[1] = std::uint8_t(y * 5), p[2] = std::uint8_t((x ^ y) * 4);
      p[3] = std::uint8_t(d >= 1 ? 0 : 255 * (1 - d * d));
    }
  return eng::Texture::from_pixels(n, n, std::move(px));
}

TEST(Raster, SameSceneSamePictureAsSdl) {
  const int w = 420, h = 300;
  eng::TextureRef pic = picture();
  RenderFixture own(w, h), sdl(w, h);
  sdl.renderer().set_own_raster(false);
  ASSERT_TRUE(own.renderer().own_raster());
  build(own.scene, pic);
  build(sdl.scene, pic);
  own.render();
  sdl.render();
  const Diff d = compare(own, sdl, w, h, 2);
  if (d.off) {
    own.save(::testing::TempDir() + "raster_own.png");
    sdl.save(::testing::TempDir() + "raster_sdl.png");
  }
  EXPECT_LE(d.off, w * h / 1000) << "worst " << d.worst << " at " << d.worst_x << "," << d.worst_y;
  EXPECT_LE(d.worst, 8) << "at " << d.worst_x << "," << d.worst_y;
}

// Two triangles in a row that share no edge make no rectangle: each is drawn alone, and nothing
// of the pair is looked up before they are known to share one (a vertex list of just six corners,
// so a corner read from a stale index lands outside it).
TEST(Raster, TrianglesThatShareNoEdgeAreDrawnOneByOne) {
  std::vector<std::uint32_t> px(16 * 8, 0);
  eng::RasterTarget t;
  t.pixels = px.data();
  t.width = 16;
  t.height = 8;
  t.stride = 16;
  const SDL_Color red{255, 0, 0, 255};
  auto v = [&](float x, float y) { return SDL_Vertex{{x, y}, red, {0, 0}}; };
  const std::vector<SDL_Vertex> verts = {v(0, 0), v(6, 0), v(0, 6), v(10, 0), v(16, 0), v(16, 6)};
  const int indices[] = {0, 1, 2, 3, 4, 5};
  eng::RasterScratch scratch;
  eng::raster_triangles(t, verts.data(), indices, 6, nullptr, eng::Blend::Normal, scratch);
  EXPECT_NE(px[1 * 16 + 1], 0u) << "the left triangle";
  EXPECT_NE(px[1 * 16 + 14], 0u) << "the right triangle";
  EXPECT_EQ(px[6 * 16 + 8], 0u) << "nothing between them";
}

// A picture still being read is skipped, but a plain shape batched with it, which draws from the
// white rows every texture carries below its image, is not.
TEST(Raster, ABlankPictureIsSkippedButItsWhiteRowsStillDraw) {
  std::vector<std::uint32_t> px(16 * 8, 0);
  eng::RasterTarget t;
  t.pixels = px.data();
  t.width = 16;
  t.height = 8;
  t.stride = 16;
  const std::vector<std::uint32_t> clear(4 * 4, 0);
  eng::RasterImage img;
  img.pixels = clear.data();
  img.width = 4;
  img.height = 4;
  img.smooth = false;
  img.blank = true;
  const float rows = float(4 + eng::Texture::EXTRA_ROWS);
  const SDL_Color white{255, 255, 255, 255};
  auto v = [&](float x, float y, float u, float w) { return SDL_Vertex{{x, y}, white, {u, w}}; };
  // The picture over the left half, a plain triangle from the white rows on the right.
  const float wv = 6.5f / rows;
  const std::vector<SDL_Vertex> verts = {
      v(0, 0, 0, 0),     v(8, 0, 1, 0),      v(8, 8, 1, 4 / rows), v(0, 8, 0, 4 / rows),
      v(8, 0, 0.5f, wv), v(16, 0, 0.5f, wv), v(16, 8, 0.5f, wv)};
  const int indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
  eng::RasterScratch scratch;
  eng::raster_triangles(t, verts.data(), indices, 9, &img, eng::Blend::Normal, scratch);
  EXPECT_EQ(px[3 * 16 + 3], 0u) << "the blank picture";
  EXPECT_EQ(px[2 * 16 + 14] & 0xffffffu, 0xffffffu) << "the white triangle";
}

// A large stretched picture is stretched once and kept: the next frames show the same pixels,
// and a change of its pixels or of where it is drawn shows at once.
TEST(Raster, AKeptStretchFollowsThePictureAndItsPlace) {
  RenderFixture f(640, 480);
  std::vector<std::uint8_t> px(std::size_t(960) * 720 * 4);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = (i % 4 == 3) ? 255 : std::uint8_t(i / 4 % 251);
  const eng::TextureRef pic = eng::Texture::from_pixels(960, 720, px);
  eng::Item* item = f.scene.root().add();
  item->set_draw([pic](eng::Canvas& c) { c.texture_rect(pic, {0, 0, 640, 480}); });
  auto grab = [&f] {
    std::vector<int> out;
    for (int y = 0; y < 480; y += 37)
      for (int x = 0; x < 640; x += 29) {
        const Rgba p = f.at(x, y);
        out.insert(out.end(), {p.r, p.g, p.b});
      }
    return out;
  };
  f.render();
  const std::vector<int> first = grab();
  f.render();
  EXPECT_EQ(grab(), first);
  // New pixels: all one colour.
  for (std::size_t i = 0; i < pic->pixels_mut().size(); ++i)
    pic->pixels_mut()[i] = (i % 4 == 3) ? 255 : (i % 4 == 0 ? 200 : 10);
  pic->mark_dirty();
  f.render();
  EXPECT_EQ(f.at(100, 100).r, 200);
  EXPECT_EQ(f.at(100, 100).g, 10);
  // Moved right: the clear colour shows on the left.
  item->set_position({20, 0});
  f.render();
  EXPECT_EQ(f.at(5, 100).r, 0);
  EXPECT_EQ(f.at(100, 100).r, 200);
}

}  // namespace
