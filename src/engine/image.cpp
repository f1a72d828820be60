#include "engine/image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstring>

namespace eng {

namespace {
void init_codecs() {
  static bool done = false;
  if (!done) {
    done = true;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_WEBP);
  }
}
}  // namespace

TextureRef try_load_image(const std::string& path, std::string* error) {
  init_codecs();
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) {
    if (error) *error = IMG_GetError();
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::vector<std::uint8_t> px(std::size_t(rgba->w) * std::size_t(rgba->h) * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(
        px.data() + std::size_t(y) * std::size_t(rgba->w) * 4,
        static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(y) * std::size_t(rgba->pitch),
        std::size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  auto tex = Texture::from_pixels(rgba->w, rgba->h, std::move(px));
  SDL_FreeSurface(rgba);
  return tex;
}

TextureRef placeholder_image() {
  const int n = 64, cell = 16;
  std::vector<std::uint8_t> px(std::size_t(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      bool on = ((x / cell) + (y / cell)) % 2 == 0;
      std::uint8_t* p = px.data() + (std::size_t(y) * n + std::size_t(x)) * 4;
      p[0] = on ? 255 : 0, p[1] = 0, p[2] = on ? 255 : 0, p[3] = 255;
    }
  return Texture::from_pixels(n, n, std::move(px));
}

TextureRef load_image(const std::string& path) {
  std::string why;
  if (auto t = try_load_image(path, &why)) return t;
  std::fprintf(stderr, "image not loaded: %s (%s); showing a placeholder\n", path.c_str(),
               why.c_str());
  return placeholder_image();
}

bool save_png(const std::string& path, int w, int h, const std::uint8_t* rgba, std::string* error) {
  if (w <= 0 || h <= 0 || !rgba) {
    if (error) *error = "empty image";
    return false;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), w, h, 32,
                                                      w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    if (error) *error = SDL_GetError();
    return false;
  }
  int rc = IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    if (error) *error = IMG_GetError();
    return false;
  }
  return true;
}

}  // namespace eng
