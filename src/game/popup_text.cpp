#include "game/popup_text.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "game/world_view.h"

namespace tavro {

namespace {

struct WorldTextPage {
  eng::GlyphAtlas atlas{1024, 1024};
  eng::TextureRef tex;
  std::uint64_t synced = 0;

  // Copies the page into the texture when glyphs were added since the last copy.
  void sync() {
    if (tex && synced == atlas.generation()) return;
    if (!tex)
      tex = eng::Texture::from_pixels(atlas.width(), atlas.height(), atlas.pixels());
    else
      tex->replace(atlas.width(), atlas.height(), atlas.pixels());
    synced = atlas.generation();
    atlas.mark_uploaded();
  }
};

WorldTextPage& page() {
  static WorldTextPage p;
  return p;
}

const eng::Color LABEL_INK = eng::Color::hex("0b1330");

}  // namespace

eng::Font* PopupText::title_font() {
  static std::unique_ptr<eng::Font> font = [] {
    eng::FontLoad f = eng::Font::load(WorldView::asset_root() + "/fonts/LilitaOne.ttf");
    if (!f) std::fprintf(stderr, "%s\n", f.error.c_str());
    return std::move(f.font);
  }();
  return font.get();
}

PopupText::PopupText(std::string text, const eng::Color& col, float size, float outline)
    : _text(std::move(text)), _col(col), _size(size), _outline(outline) {
  set_updating(true);
}

void PopupText::update(double) {
  if (page().atlas.epoch() != _epoch) queue_redraw();
}

void PopupText::draw(eng::Canvas& c) {
  eng::Font* font = title_font();
  if (!font || _text.empty()) return;
  WorldTextPage& pg = page();
  eng::TextStyle st;
  st.size = _size;
  st.color = {_col.r, _col.g, _col.b, _col.a};
  st.outline = _outline;
  st.outline_color = {LABEL_INK.r, LABEL_INK.g, LABEL_INK.b, LABEL_INK.a};
  if (_outline > 0) {
    st.shadow_color = {0, 0, 0, 0.35f};
    st.shadow_dy = 3;
  }
  eng::TextLayout lay = eng::layout_text(*font, pg.atlas, _text, st);
  if (lay.stale(pg.atlas)) lay = eng::layout_text(*font, pg.atlas, _text, st);
  _epoch = pg.atlas.epoch();
  pg.sync();
  const float x0 = -lay.metrics.width * 0.5f, y0 = _top;
  // The texture holds two extra rows below the page, so v is rescaled to the uploaded height.
  const float vk = float(pg.atlas.height()) / float(pg.atlas.height() + 2);
  std::vector<eng::Vertex> verts;
  std::vector<std::uint32_t> idx;
  verts.reserve(lay.quads.size() * 4);
  for (const auto& q : lay.quads) {
    const eng::Rgba8 col = eng::Rgba8::from({q.color.r, q.color.g, q.color.b, q.color.a});
    const auto b = static_cast<std::uint32_t>(verts.size());
    verts.push_back({{x0 + q.x0, y0 + q.y0}, col, {q.u0, q.v0 * vk}});
    verts.push_back({{x0 + q.x1, y0 + q.y0}, col, {q.u1, q.v0 * vk}});
    verts.push_back({{x0 + q.x1, y0 + q.y1}, col, {q.u1, q.v1 * vk}});
    verts.push_back({{x0 + q.x0, y0 + q.y1}, col, {q.u0, q.v1 * vk}});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(b + i);
  }
  c.mesh(pg.tex, verts, idx);
}

}  // namespace tavro
