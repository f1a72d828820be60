#include "engine/image_queue.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <future>
#include <utility>

#include "engine/image.h"

namespace eng {

namespace {
struct Decoded {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  std::string error;
};
}  // namespace

struct ImageQueue::Pending {
  std::weak_ptr<Texture> texture;
  std::string path;
  std::future<Decoded> job;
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
  std::lock_guard<std::mutex> hold(_lock);
  _pending.push_back({tex, path, std::move(job)});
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
    Decoded d = p.job.get();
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
