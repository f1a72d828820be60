#include "engine/image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <webp/decode.h>
#endif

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

namespace {
struct Decoded {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  std::string error;
};

#ifdef __EMSCRIPTEN__
// A WebP picture decoded a slice of its bytes at a time: on a page, whose only thread draws the
// frames, a large picture decoded at once made one frame take a fifth of a second on a phone.
class SlicedWebP {
 public:
  static constexpr std::size_t SLICE = 6 * 1024;

  explicit SlicedWebP(const std::string& path) : _dec(WebPINewRGB(MODE_RGBA, nullptr, 0, 0)) {
    std::ifstream in(path, std::ios::binary);
    _bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ~SlicedWebP() {
    if (_dec) WebPIDelete(_dec);
  }
  SlicedWebP(const SlicedWebP&) = delete;
  SlicedWebP& operator=(const SlicedWebP&) = delete;

  // Decodes the next slice; true once the picture is done (or found broken), `out` then filled.
  bool step(Decoded& out) {
    const std::size_t n = std::min(SLICE, _bytes.size() - _at);
    const VP8StatusCode st =
        _dec ? WebPIAppend(_dec, reinterpret_cast<const std::uint8_t*>(_bytes.data()) + _at, n)
             : VP8_STATUS_OUT_OF_MEMORY;
    _at += n;
    if (st == VP8_STATUS_SUSPENDED && _at < _bytes.size()) return false;
    int w = 0, h = 0, stride = 0, last = 0;
    const std::uint8_t* rgba =
        st == VP8_STATUS_OK ? WebPIDecGetRGB(_dec, &last, &w, &h, &stride) : nullptr;
    if (!rgba || last < h) {
      out.error = "not a whole WebP picture";
      return true;
    }
    out.w = w, out.h = h;
    out.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
      std::memcpy(out.rgba.data() + std::size_t(y) * std::size_t(w) * 4,
                  rgba + std::size_t(y) * std::size_t(stride), std::size_t(w) * 4);
    return true;
  }

 private:
  WebPIDecoder* _dec;
  std::string _bytes;
  std::size_t _at = 0;
};
#endif

struct Pending {
  std::weak_ptr<Texture> texture;
  std::string path;
  std::future<Decoded> job;
#ifdef __EMSCRIPTEN__
  std::shared_ptr<SlicedWebP> sliced;  // a WebP picture decoded a slice a frame, instead of `job`
  Decoded result;
#endif
};

std::mutex pending_lock;
std::vector<Pending>& pending() {
  static std::vector<Pending> list;
  return list;
}

std::uint32_t le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

bool image_size(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[32] = {};
  if (!f.read(reinterpret_cast<char*>(b), sizeof b)) return false;
  long long iw = 0, ih = 0;
  if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
    iw = (long long)(b[16]) << 24 | b[17] << 16 | b[18] << 8 | b[19];
    ih = (long long)(b[20]) << 24 | b[21] << 16 | b[22] << 8 | b[23];
  } else if (std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) {
    if (std::memcmp(b + 12, "VP8 ", 4) == 0 && b[23] == 0x9d && b[24] == 0x01 && b[25] == 0x2a) {
      iw = le(b + 26, 2) & 0x3fff, ih = le(b + 28, 2) & 0x3fff;
    } else if (std::memcmp(b + 12, "VP8L", 4) == 0 && b[20] == 0x2f) {
      const std::uint32_t bits = le(b + 21, 4);
      iw = (bits & 0x3fff) + 1, ih = ((bits >> 14) & 0x3fff) + 1;
    } else if (std::memcmp(b + 12, "VP8X", 4) == 0) {
      iw = le(b + 24, 3) + 1, ih = le(b + 27, 3) + 1;
    }
  }
  // Sizes past what any texture of ours could be are a damaged or hostile header.
  if (iw <= 0 || ih <= 0 || iw > 16384 || ih > 16384) return false;
  w = int(iw), h = int(ih);
  return true;
}

TextureRef load_image_later(const std::string& path) {
#ifdef __EMSCRIPTEN__
  // A page has no threads (a worker that never starts would be waited for forever): the picture
  // is decoded on this thread by deliver_loaded_images, one a frame after the first frame, so
  // the first menu does not wait for pictures it does not show yet.
  constexpr auto when = std::launch::deferred;
#else
  constexpr auto when = std::launch::async;
#endif
  int w = 0, h = 0;
  if (!image_size(path, w, h)) return load_image(path);
  init_codecs();  // on this thread, before any worker decodes
  auto tex = Texture::from_pixels(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0));
  tex->mark_blank();
#ifdef __EMSCRIPTEN__
  if (path.ends_with(".webp")) {
    Pending p;
    p.texture = tex;
    p.path = path;
    p.sliced = std::make_shared<SlicedWebP>(path);
    std::lock_guard<std::mutex> hold(pending_lock);
    pending().push_back(std::move(p));
    return tex;
  }
#endif
  auto job = std::async(when, [path] {
    Decoded d;
    if (TextureRef t = try_load_image(path, &d.error)) {
      d.w = t->width(), d.h = t->height();
      d.rgba = t->pixels();
    }
    // SDL keeps an error text per thread; a thread it did not make must hand it back itself.
    SDL_TLSCleanup();
    return d;
  });
  Pending p;
  p.texture = tex;
  p.path = path;
  p.job = std::move(job);
  std::lock_guard<std::mutex> hold(pending_lock);
  pending().push_back(std::move(p));
  return tex;
}

bool images_pending() {
  std::lock_guard<std::mutex> hold(pending_lock);
  return !pending().empty();
}

bool deliver_loaded_images(bool wait) {
  // Decodes left for this thread (a page's) start on the second call: the first frame is drawn
  // without waiting for them.
  static int calls = 0;
  bool decode_one = ++calls > 1;
  std::vector<Pending> done;
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    auto& list = pending();
    for (auto it = list.begin(); it != list.end();) {
#ifdef __EMSCRIPTEN__
      // A sliced picture takes this call's turn with its next slice, the whole picture when
      // everything is wanted at once.
      if (it->sliced) {
        bool finished = false;
        if (wait || std::exchange(decode_one, false)) {
          while (!(finished = it->sliced->step(it->result)) && wait) {
          }
        }
        if (finished) {
          done.push_back(std::move(*it));
          it = list.erase(it);
        } else {
          ++it;
        }
        continue;
      }
#endif
      const std::future_status st = it->job.wait_for(std::chrono::seconds(0));
      const bool here = st == std::future_status::deferred && std::exchange(decode_one, false);
      if (wait || st == std::future_status::ready || here) {
        done.push_back(std::move(*it));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  bool changed = false;
  for (Pending& p : done) {
#ifdef __EMSCRIPTEN__
    Decoded d = p.sliced ? std::move(p.result) : p.job.get();
#else
    Decoded d = p.job.get();
#endif
    TextureRef tex = p.texture.lock();
    if (!tex) continue;
    if (d.rgba.empty()) {
      std::fprintf(stderr, "image not loaded: %s (%s); showing a placeholder\n", p.path.c_str(),
                   d.error.c_str());
      TextureRef ph = placeholder_image();
      d.w = ph->width(), d.h = ph->height(), d.rgba = ph->pixels();
    }
    if (d.w == tex->width() && d.h == tex->height()) {
      tex->pixels_mut() = std::move(d.rgba);
      tex->mark_dirty();
    } else {
      tex->replace(d.w, d.h, std::move(d.rgba));
    }
    changed = true;
  }
  return changed;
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
