#include "engine/image_queue.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <utility>

#include "engine/file_bytes.h"
#include "engine/image.h"

#ifdef __EMSCRIPTEN__
#include <webp/decode.h>
#endif

namespace eng {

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
    _bytes = read_file(path).value_or(std::string());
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
}  // namespace

struct ImageQueue::Pending {
  std::weak_ptr<Texture> texture;
  std::string path;
  std::future<Decoded> job;
#ifdef __EMSCRIPTEN__
  std::shared_ptr<SlicedWebP> sliced;  // a WebP picture decoded a slice a call, instead of `job`
  Decoded result;
#endif
};

ImageQueue::ImageQueue() = default;

ImageQueue::~ImageQueue() {
  std::lock_guard<std::mutex> hold(_lock);
  for (Pending& p : _pending)
    if (p.job.valid()) p.job.wait();
}

TextureRef ImageQueue::load_later(const std::string& path) {
#ifdef __EMSCRIPTEN__
  // A page has no threads (a worker that never starts would be waited for forever): the picture
  // is decoded on this thread by deliver, one a frame after the first frame, so the first menu
  // does not wait for pictures it does not show yet.
  constexpr auto when = std::launch::deferred;
#else
  constexpr auto when = std::launch::async;
#endif
  int w = 0, h = 0;
  if (!image_size(path, w, h)) return load_image(path);
  init_image_codecs();  // on this thread, before any worker decodes
  auto tex = Texture::from_pixels(w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0));
  tex->mark_blank();
#ifdef __EMSCRIPTEN__
  if (path.ends_with(".webp")) {
    Pending p;
    p.texture = tex;
    p.path = path;
    p.sliced = std::make_shared<SlicedWebP>(path);
    std::lock_guard<std::mutex> hold(_lock);
    _pending.push_back(std::move(p));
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
  std::lock_guard<std::mutex> hold(_lock);
  _pending.push_back(std::move(p));
  return tex;
}

bool ImageQueue::pending() const {
  std::lock_guard<std::mutex> hold(_lock);
  return !_pending.empty();
}

bool ImageQueue::deliver(bool wait) {
  // Decodes left for this thread (a page's) start on the second call: the first frame is drawn
  // without waiting for them.
  bool decode_one = ++_calls > 1;
  std::vector<Pending> done;
  {
    std::lock_guard<std::mutex> hold(_lock);
    for (auto it = _pending.begin(); it != _pending.end();) {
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
          it = _pending.erase(it);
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
        it = _pending.erase(it);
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

}  // namespace eng
