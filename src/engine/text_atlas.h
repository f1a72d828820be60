#pragma once
// The scene's one glyph atlas and the texture that shows it. Text drawn anywhere in the scene packs
// its glyphs here, so labels, pop-ups and the HUD share one texture, and with it one batch with
// the shapes around them. Once a frame, after drawing is recorded, `sync` copies what the atlas
// changed into the texture (just the changed rows), and the renderer uploads that part.
//
// When the atlas fills up it is wiped and packing restarts (its epoch changes); items whose text
// was laid out before the wipe record themselves again on their next frame.

#include "engine/text/glyph_atlas.h"
#include "engine/texture.h"

namespace eng {

class TextAtlas {
 public:
  explicit TextAtlas(int size = 1024);

  GlyphAtlas& atlas() { return _atlas; }
  const TextureRef& texture() const { return _texture; }
  std::uint64_t epoch() const { return _atlas.epoch(); }
  // Pixels per canvas unit of the output, so glyphs are rasterised sharp on HiDPI screens.
  float raster_scale() const { return _raster_scale; }
  void set_raster_scale(float s) { _raster_scale = s > 0.0f ? s : 1.0f; }

  void sync();

 private:
  GlyphAtlas _atlas;
  TextureRef _texture;
  std::uint64_t _synced = 0;
  std::uint64_t _synced_epoch = 0;
  float _raster_scale = 1.0f;
};

}  // namespace eng
