#pragma once
// A software renderer drawing into a plain surface: pixel readback for scene tests, no window.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/color.h"
#include "engine/image.h"
#include "engine/renderer.h"
#include "engine/scene.h"

struct Rgba {
  int r, g, b, a;
};

class RenderFixture {
 public:
  explicit RenderFixture(int w = 160, int h = 120) : _w(w), _h(h) {
    _surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    _sdl = SDL_CreateSoftwareRenderer(_surface);
    _renderer = std::make_unique<eng::Renderer>(_sdl);
    // One canvas unit per pixel.
    scene.set_view_size({float(w), float(h)});
    scene.set_clear_color({0, 0, 0, 1});
  }
  ~RenderFixture() {
    _renderer.reset();
    SDL_DestroyRenderer(_sdl);
    SDL_FreeSurface(_surface);
  }

  void render() { render(scene); }
  // Draws another scene (one a fixture of its own holds) into this picture.
  void render(eng::Scene& other) {
    _renderer->build(other, {float(_w), float(_h)});
    _renderer->submit(other.clear_color());
    SDL_RenderPresent(_sdl);
  }
  int width() const { return _w; }
  int height() const { return _h; }
  Rgba at(int x, int y) const {
    const auto* p = static_cast<const std::uint8_t*>(_surface->pixels) +
                    std::size_t(y) * std::size_t(_surface->pitch) + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  void save(const std::string& path) const {
    eng::save_png(path, _w, _h, static_cast<const std::uint8_t*>(_surface->pixels));
  }
  eng::Renderer& renderer() { return *_renderer; }

  eng::Scene scene;

 private:
  int _w, _h;
  SDL_Surface* _surface = nullptr;
  SDL_Renderer* _sdl = nullptr;
  std::unique_ptr<eng::Renderer> _renderer;
};
