#include "game/world_sprites.h"

#include <string>

#include "engine/image.h"
#include "engine/image_queue.h"
#include "game/world_view.h"
#include "services/assets.h"

namespace tavro {

WorldSprites::Pictures WorldSprites::load(const Assets* assets) {
  // The twelve images are packed onto one page, so the whole depth layer of sprites draws as one
  // texture: a frame stays a handful of batches on a GPU renderer instead of one per image.
  std::vector<eng::TextureRef> images;
  images.reserve(WorldView::TEX.size());
  for (const auto& entry : WorldView::TEX)
    images.push_back(assets ? assets->image("sprites/" + std::string(entry.second))
                            : eng::placeholder_image());
  std::vector<eng::TextureRef> packed = eng::pack_textures(images);
  Pictures out;
  for (size_t i = 0; i < WorldView::TEX.size(); ++i)
    out[WorldView::TEX[i].first] = packed[i] ? packed[i] : images[i];
  return out;
}

void WorldSprites::read_ahead(const Assets& assets, eng::ImageQueue& images) {
  if (!_reading.empty() || !_packed.empty()) return;
  _images = &images;
  _root = assets.root();
  for (const auto& entry : WorldView::TEX)
    _reading.push_back(images.load_later(assets.path("sprites/" + std::string(entry.second))));
}

bool WorldSprites::pack_once_read() {
  if (!_packed.empty()) return true;
  if (_reading.size() != WorldView::TEX.size() || _images->pending()) {
    _quiet = 0;
    return false;
  }
  // Not in the frame that received the last pictures (the menu's large one among them, whose
  // first drawing is costly enough): half a second later, when the menu is at rest.
  if (++_quiet < 30) return false;
  _pack();
  return true;
}

WorldSprites::Pictures WorldSprites::for_race(const Assets* assets) {
  const bool read_here = _reading.size() == WorldView::TEX.size() || !_packed.empty();
  if (!assets || !read_here || _root != assets->root()) return load(assets);
  if (_packed.empty()) _pack();
  return _packed;
}

void WorldSprites::_pack() {
  _images->deliver(true);
  std::vector<eng::TextureRef> packed = eng::pack_textures(_reading);
  for (size_t i = 0; i < WorldView::TEX.size(); ++i)
    _packed[WorldView::TEX[i].first] = packed[i] ? packed[i] : _reading[i];
  _reading.clear();
}

}  // namespace tavro
