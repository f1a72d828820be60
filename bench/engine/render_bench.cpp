// Frame cost of a long recorded scene: 3000 items along 40000 units, about 300 of them in view,
// drawn at 1280 x 720. "Build" is the engine's own work (walk, cull, transform, sort, batch);
// "Frame" adds rasterising on the software renderer: the engine's own rasteriser, and "FrameSdl"
// SDL's (each batch handed to SDL_RenderGeometry). The camera moves along the route between
// iterations so culling sees a new stretch every frame.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/camera.h"
#include "engine/item.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"

namespace {

constexpr int ITEMS = 3000;
constexpr float LENGTH = 40000.0f;
// At zoom 0.3 the view spans 4267 units: with an item every 13.3 units, about 320 are in view.
constexpr float ZOOM = 0.3f;

struct Fixture {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<eng::Renderer> renderer;
  eng::Scene scene;
  eng::Camera* cam = nullptr;
  float x = 0;

  Fixture(int textures, bool packed) {
    // The pixel format of a window's surface under SDL's dummy and X11 drivers.
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
    sdl = SDL_CreateSoftwareRenderer(surface);
    renderer = std::make_unique<eng::Renderer>(sdl, SDL_PIXELFORMAT_RGB888);
    scene.set_view_size({1280, 720});
    eng::Item* world = scene.root().add();
    cam = world->add<eng::Camera>();
    cam->set_zoom(ZOOM);
    cam->make_current();
    std::vector<eng::TextureRef> tex;
    for (int i = 0; i < textures; ++i)
      tex.push_back(eng::Texture::radial(64, eng::Color{1, 1, 1, 1}, eng::Color{1, 1, 1, 0}));
    if (packed) tex = eng::pack_textures(tex);
    std::uint32_t seed = 12345;
    auto rnd = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / 16777216.0f;
    };
    eng::Item* sorted = world->add();
    sorted->set_y_sort(true);
    for (int i = 0; i < ITEMS; ++i) {
      const float px = LENGTH * float(i) / ITEMS, py = (rnd() - 0.5f) * 900.0f;
      const int kind = i % 3;
      if (kind == 2 && !tex.empty()) {
        auto* s = sorted->add<eng::Sprite>(tex[std::size_t(i / 3) % tex.size()],
                                           eng::Sprite::Anchor::BottomCenter);
        s->set_position({px, py});
        s->set_scale(1.5f);
        continue;
      }
      eng::Item* it = sorted->add();
      it->set_position({px, py});
      const eng::Color c{rnd(), rnd(), rnd(), 1};
      if (kind == 0) {
        it->set_draw([c](eng::Canvas& cv) {
          eng::Vec2 star[10];
          for (int k = 0; k < 10; ++k)
            star[k] =
                eng::Vec2::from_angle(-eng::PI / 2 + k * eng::PI / 5) * (k % 2 ? 18.0f : 40.0f);
          cv.polygon(star, c);
          cv.circle({0, -50}, 12, c.darkened(0.3f));
        });
      } else {
        it->set_draw([c](eng::Canvas& cv) {
          eng::Vec2 line[8];
          for (int k = 0; k < 8; ++k) line[k] = {k * 12.0f - 42, 10.0f * std::sin(k * 1.3f)};
          cv.polyline(line, c, 6);
          cv.rect({-30, -40, 60, 25}, c.lightened(0.3f));
        });
      }
    }
  }
  ~Fixture() {
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  void step() {
    x += 97.0f;
    if (x > LENGTH) x = 0;
    cam->set_position({x, 0});
  }
};

void report(benchmark::State& state, const eng::RenderStats& st) {
  state.counters["items_in_view"] = st.items_drawn;
  state.counters["culled"] = st.items_culled;
  state.counters["batches"] = st.batches;
  state.counters["triangles"] = st.triangles;
}

void BM_Build(benchmark::State& state) {
  Fixture f(int(state.range(0)), state.range(1) != 0);
  f.renderer->build(f.scene, {1280, 720});  // the first frame records every item
  for (auto _ : state) {
    f.step();
    f.renderer->build(f.scene, {1280, 720});
    benchmark::DoNotOptimize(f.renderer->stats().vertices);
  }
  report(state, f.renderer->stats());
}

void frame(benchmark::State& state, bool own) {
  Fixture f(int(state.range(0)), state.range(1) != 0);
  f.renderer->set_own_raster(own);
  f.renderer->build(f.scene, {1280, 720});
  for (auto _ : state) {
    f.step();
    f.renderer->build(f.scene, {1280, 720});
    f.renderer->submit(eng::Color{0.8f, 0.9f, 1.0f, 1});
    SDL_RenderPresent(f.sdl);  // SDL runs the queued commands here
  }
  report(state, f.renderer->stats());
  state.counters["geometry_calls"] = f.renderer->stats().geometry_calls;
}

void BM_Frame(benchmark::State& state) {
  frame(state, true);
}

void BM_FrameSdl(benchmark::State& state) {
  frame(state, false);
}

// A screen's backdrop: a 1920 x 1080 picture stretched over the 1280 x 720 frame under a shade,
// drawn again and again as a menu redraws while something on it moves.
void BM_Backdrop(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    eng::Renderer renderer(sdl, SDL_PIXELFORMAT_RGB888);
    eng::Scene scene;
    scene.set_view_size({1280, 720});
    std::vector<std::uint8_t> px(std::size_t(1920) * 1080 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : std::uint8_t(i * 13);
    const eng::TextureRef pic = eng::Texture::from_pixels(1920, 1080, std::move(px));
    scene.root().add()->set_draw([pic](eng::Canvas& c) {
      c.texture_rect(pic, {0, 0, 1280, 720});
      c.rect({0, 0, 1280, 720}, {0.05f, 0.1f, 0.3f, 0.35f});
    });
    for (auto _ : state) {
      renderer.build(scene, {1280, 720});
      renderer.submit(eng::Color{0.8f, 0.9f, 1.0f, 1});
      SDL_RenderPresent(sdl);
    }
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}

}  // namespace

BENCHMARK(BM_Backdrop)->Unit(benchmark::kMicrosecond);
// Arguments: number of distinct sprite images (0: shapes only), and whether they were packed onto
// one page with pack_textures.
BENCHMARK(BM_Build)->Args({0, 0})->Args({1, 0})->Args({4, 0})->Args({4, 1})->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Args({0, 0})->Args({1, 0})->Args({4, 0})->Args({4, 1})->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_FrameSdl)->Args({0, 0})->Args({4, 1})->Unit(benchmark::kMicrosecond);
