#pragma once
// The world's pictures for every race of a run. The shell owns one for the whole run: while a menu
// is up it reads them on the app's workers (`read_ahead`), then packs them onto one page in a quiet
// menu frame (`pack_once_read`, called every frame), and every race it starts takes them from here
// (`for_race`) instead of decoding a dozen files and packing them in the frame that builds it. A
// race without one (a tool, a test) reads and packs its own (`load`).

#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "engine/texture.h"

namespace eng {
class ImageQueue;
}

namespace tavro {

class Assets;

class WorldSprites {
 public:
  // By the keys of WorldView::TEX.
  using Pictures = std::map<std::string_view, eng::TextureRef>;

  // The pictures of `assets`, decoded and packed now; placeholders without assets.
  static Pictures load(const Assets* assets);

  // Starts reading the pictures of `assets` on the workers of `images` (once; later calls do
  // nothing). `images` must outlive this.
  void read_ahead(const Assets& assets, eng::ImageQueue& images);
  // Half a second of frames after the pictures read ahead have all arrived, packs them onto their
  // page (a dozen milliseconds in a quiet menu frame instead of the race's first): call it every
  // frame until it returns true.
  bool pack_once_read();
  // The pictures for a race drawn from `assets`: those read ahead from the same folder (packed now,
  // after waiting for the last, if they were not yet), or else `load`'s.
  Pictures for_race(const Assets* assets);

 private:
  void _pack();

  eng::ImageQueue* _images = nullptr;
  std::filesystem::path _root;
  std::vector<eng::TextureRef> _reading;
  Pictures _packed;
  int _quiet = 0;
};

}  // namespace tavro
