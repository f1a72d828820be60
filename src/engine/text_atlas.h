#pragma once
// The scene's glyph atlas and the textures that show its pages. Text drawn anywhere in the scene
// packs its glyphs here, so labels, pop-ups and the HUD share one texture, and with it one batch
// with the shapes around them, as long as their glyphs fit one page; a screen that needs more
// (large text on a dense screen) draws from several pages. Once a frame, after drawing is
// recorded, `sync` copies what the atlas changed into the textures (just the changed rows of each
// page), and the renderer uploads that part.
//
// A page that is wiped to make room is never one that the current frame draws from (see
// GlyphAtlas); the items whose text sampled it record themselves again when they are next drawn.

#include <vector>

#include "engine/text/glyph_atlas.h"
#include "engine/texture.h"

namespace eng {

class TextAtlas {
 public:
  // Pages of `page_size` pixels a side at up to two pixels a unit, twice that up to four, four
  // times that beyond (glyphs take the square of the scale: a dense screen's glyphs still share
  // one page, and one batch); `kept_pages` of them hold glyphs no frame draws any more.
  explicit TextAtlas(int page_size = 1024, int kept_pages = 2);

  GlyphAtlas& atlas() { return _atlas; }
  const GlyphAtlas& atlas() const { return _atlas; }
  // The texture that shows `page` (made on first use: a page opened while a frame is recorded).
  const TextureRef& texture(int page);
  // Pixels per canvas unit of the output, so glyphs are rasterised sharp on HiDPI screens.
  float raster_scale() const { return _raster_scale; }
  void set_raster_scale(float s);

  void sync();

 private:
  struct Shown {
    TextureRef texture;
    std::uint64_t stamp = 0;  // the page's filling the texture shows
  };
  int _page_size;
  GlyphAtlas _atlas;
  std::vector<Shown> _shown;
  std::uint64_t _synced = 0;
  float _raster_scale = 1.0f;
};

}  // namespace eng
