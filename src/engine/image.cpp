/*
 * Decodes pictures through SDL_image into RGBA textures, reads a picture's size from its header
 * alone, and writes PNGs. Loading has two layers: the inner one returns null and a reason, the
 * outer one turns that into a message and a checkerboard. The size reader parses the first 32
 * bytes itself and needs no codec.
 */
#include "engine/image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/file_bytes.h"

namespace eng {

void init_image_codecs() {
  // The library's state, not ours: one flag for the process, as SDL_image has one set of codecs.
  static std::once_flag once;
  std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_WEBP); });
}

TextureRef try_load_image(const std::string& path, std::string* error) {
  init_image_codecs();
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) {
    if (error) *error = IMG_GetError();
    return nullptr;
  }
  // RGBA32 is R, G, B, A in byte order on any machine, whatever layout the decoder chose. The
  // decoded surface is freed before the result is checked, so the failure path need not do it.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::vector<std::uint8_t> px(std::size_t(rgba->w) * std::size_t(rgba->h) * 4);
  SDL_LockSurface(rgba);
  // Copied row by row: a surface's pitch may be larger than w * 4, and the texture's rows have no
  // padding.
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
      // Pixel (16, 0) lies in cell (1, 0), an odd sum, so it is black.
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

namespace {
// Little-endian, read from the last byte down: 0x34, 0x12 gives 0x1234. At most four bytes fit.
std::uint32_t le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

bool image_size(const std::string& path, int& w, int& h) {
  const auto head = read_file(path, 32);
  unsigned char b[32] = {};
  // A shorter file is refused, even if its header is whole.
  if (!head || head->size() != sizeof b) return false;
  std::memcpy(b, head->data(), sizeof b);
  long long iw = 0, ih = 0;
  if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
    // PNG sizes are big-endian. Widening the top byte first keeps a huge value positive, so the
    // range check below catches it.
    iw = (long long)(b[16]) << 24 | b[17] << 16 | b[18] << 8 | b[19];
    ih = (long long)(b[20]) << 24 | b[21] << 16 | b[22] << 8 | b[23];
  } else if (std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) {
    // In this form the size is the low 14 bits; the two above are a scaling hint and are masked
    // off.
    if (std::memcmp(b + 12, "VP8 ", 4) == 0 && b[23] == 0x9d && b[24] == 0x01 && b[25] == 0x2a) {
      iw = le(b + 26, 2) & 0x3fff, ih = le(b + 28, 2) & 0x3fff;
    } else if (std::memcmp(b + 12, "VP8L", 4) == 0 && b[20] == 0x2f) {
      const std::uint32_t bits = le(b + 21, 4);
      // Stored less one, 14 bits each: a field of 99 means 100 pixels.
      iw = (bits & 0x3fff) + 1, ih = ((bits >> 14) & 0x3fff) + 1;
    } else if (std::memcmp(b + 12, "VP8X", 4) == 0) {
      iw = le(b + 24, 3) + 1, ih = le(b + 27, 3) + 1;
    }
  }
  // Sizes past what any texture of ours could be are a damaged or hostile header.
  if (iw <= 0 || ih <= 0 || iw > 16384 || ih > 16384) return false;
  // Written only on success; after false the caller's values are unchanged.
  w = int(iw), h = int(ih);
  return true;
}

bool save_png(const std::string& path, int w, int h, const std::uint8_t* rgba, std::string* error) {
#ifdef __EMSCRIPTEN__
  // A page's file system is its own memory, which nobody looks into: the browser takes a page's
  // pictures. Without this, the PNG encoder and zlib's compressor were downloaded for nothing.
  (void)path, (void)w, (void)h, (void)rgba;
  if (error) *error = "a page saves no pictures";
  return false;
#else
  if (w <= 0 || h <= 0 || !rgba) {
    if (error) *error = "empty image";
    return false;
  }
  // The surface borrows the caller's pixels, so they must outlive the save, and freeing the
  // surface leaves them alone.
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
#endif
}

}  // namespace eng
