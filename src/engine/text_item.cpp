/*
 * Measures one string, or lays it out in the scene's shared atlas and records it on the canvas.
 */
#include "engine/text_item.h"

#include "engine/scene.h"

namespace eng {

float TextItem::width() {
  if (!_font) return 0.0f;
  return measure_text(*_font, _text, _style).width;
}

void TextItem::draw(Canvas& c) {
  if (!_font || _text.empty() || !scene()) return;
  TextAtlas& atlas = scene()->text_atlas();
  TextStyle s = _style;
  // A scale of 1 counts as unset and takes the atlas's.
  if (s.raster_scale == 1.0f) s.raster_scale = atlas.raster_scale();
  TextLayout layout = layout_text(*_font, atlas.atlas(), _text, s);
  Vec2 at;
  if (_centered) {
    at = {-layout.metrics.width * 0.5f, -layout.metrics.height * 0.5f};
    // Baseline quads start an ascent higher.
    if (s.origin == TextOrigin::BASELINE) at.y += layout.metrics.ascent;
  }
  c.text_layout(atlas, layout, at);
}

}  // namespace eng
