#include "engine/renderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/camera.h"
#include "engine/item.h"
#include "engine/raster.h"
#include "engine/scene.h"

namespace eng {

namespace {
std::uint16_t factor(float v) {
  return std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 256.0f));
}

// Whether the current OpenGL context draws on the CPU (Mesa's llvmpipe or softpipe, SwiftShader).
bool software_gl() {
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return false;
  const unsigned char* r = get(0x1F01);  // GL_RENDERER
  if (!r) return false;
  const std::string_view name(reinterpret_cast<const char*>(r));
  return name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos ||
         name.find("SwiftShader") != name.npos;
}

SDL_BlendMode sdl_blend(Blend b) {
  return b == Blend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}
}  // namespace

Renderer::Renderer(SDL_Renderer* sdl, std::uint32_t target_format)
    : _sdl(sdl), _target_format(target_format) {
  _clips.push_back({});
  // Rasterising on the CPU, plain shapes fill faster untextured than through a texture's white
  // rows, so there shapes keep batches of their own; GPU renderers share.
  SDL_RendererInfo info;
  if (_sdl && SDL_GetRendererInfo(_sdl, &info) == 0 && info.name) {
    const std::string_view name = info.name;
    if (name == "software") {
      _software = true;
      _share = false;
    } else if (name.starts_with("opengl") && software_gl()) {
      // Measured on Mesa's llvmpipe: a race frame takes a third longer with shapes sampling a
      // texture's white rows than with batches of their own.
      _share = false;
    }
  }
  if (!_target_format && _sdl)
    if (SDL_Window* w = SDL_RenderGetWindow(_sdl)) _target_format = SDL_GetWindowPixelFormat(w);
  // Only layouts with the colour in the low three bytes: anything else is copied through a
  // conversion by SDL.
  switch (_target_format) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888:
      break;
    default:
      _target_format = SDL_PIXELFORMAT_ARGB8888;
  }
  _own = _software;
}

Renderer::~Renderer() {
  for (auto& [id, g] : _gpu)
    if (g.tex) SDL_DestroyTexture(g.tex);
  if (_frame) SDL_DestroyTexture(_frame);
}

void Renderer::set_own_raster(bool on) {
  _own = on && _software;
}

void Renderer::build(Scene& scene) {
  int w = 0, h = 0;
  if (!_sdl || SDL_GetRendererOutputSize(_sdl, &w, &h) != 0) w = 0, h = 0;
  build(scene, {float(w), float(h)});
}

void Renderer::build(Scene& scene, Vec2 pixels) {
  _stats = {};
  _entries.clear();
  _clips.resize(1);
  _verts.clear();
  _indices.clear();
  _batches.clear();
  _seq = 0;
  scene.clear_changed();
  if ((++_frames & 63) == 0) _prune();
  if (pixels.x <= 0 || pixels.y <= 0) return;

  const Vec2 view = scene.view_size();
  const float k = view.y > 0 ? pixels.y / view.y : 1.0f;
  _screen = Affine::scaling({k, k});
  _world = _screen;
  if (Camera* cam = scene.camera()) _world = _screen * cam->view_transform(view);
  _viewport = {0, 0, pixels.x, pixels.y};
  scene.set_pixel_scale(k);

  // The glyph pages this frame draws from are kept until it is built; only an atlas whose every
  // page is in use wipes one that was drawn from already, and then the frame is drawn again.
  _glyphs = scene.has_text_atlas() ? &scene.text_atlas().atlas() : nullptr;
  if (_glyphs) _glyphs->begin_frame();
  const std::uint64_t forced = _glyphs ? _glyphs->forced_wipes() : 0;
  _walk(scene.root(), Affine{}, colors::WHITE, 0, 0, 0);

  std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.z != b.z) return a.z < b.z;
    return a.seq < b.seq;
  });
  for (const Entry& e : _entries) _emit(e);
  // Recording during the walk may have packed new glyphs.
  if (scene.has_text_atlas()) {
    scene.text_atlas().sync();
    if (scene.text_atlas().atlas().forced_wipes() != forced) scene.mark_changed();
  }
  _glyphs = nullptr;

  // Untextured vertices that ended up in a textured batch sample its white texel.
  for (const Batch& b : _batches) {
    if (!b.texture) continue;
    const Vec2 white = b.texture->white_uv();
    for (std::uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) {
      SDL_Vertex& v = _verts[std::size_t(b.first_vertex + _indices[i])];
      if (v.tex_coord.x < 0) v.tex_coord = {white.x, white.y};
    }
  }
  // SDL checks the coordinates of every vertex handed to a textured call, used or not, and a
  // batch's range may begin with a few vertices of the one before.
  for (SDL_Vertex& v : _verts)
    if (v.tex_coord.x < 0) v.tex_coord = {0, 0};
  _stats.batches = int(_batches.size());
  _stats.vertices = int(_verts.size());
  _stats.triangles = int(_indices.size() / 3);
}

void Renderer::_walk(Item& item, const Affine& parent, const Color& pmod, int pz, int layer,
                     int clip) {
  if (!item.visible() || item.queued_for_free()) return;
  ++_stats.items_walked;
  Affine xf;
  if (const auto& li = item.layer_index()) {
    layer = *li;
    pz = 0;
    xf = _screen * item.local_transform();
  } else if (!item.parent()) {
    xf = _world * item.local_transform();
  } else {
    xf = parent * item.local_transform();
  }
  const Color mod = pmod * item.modulate();
  const int z = item.z_relative() ? pz + item.z() : item.z();
  if (item.clip()) {
    clip = _clip_for(item, xf, clip);
    if (_clips[std::size_t(clip)].empty()) return;  // nothing below shows
  }

  const auto& kids = item.children();
  const std::size_t mark = _order.size();
  if (item.y_sort()) {
    auto& sorted = item._sorted_children;
    auto before = [](const Item* a, const Item* b) {
      float ya = a->position().y, yb = b->position().y;
      return ya < yb || (ya == yb && a->_sibling_seq < b->_sibling_seq);
    };
    if (item._children_changed || sorted.size() != kids.size()) {
      sorted.clear();
      for (const auto& c : kids) sorted.push_back(c.get());
      std::sort(sorted.begin(), sorted.end(), before);
      item._children_changed = false;
    }
    // Insertion sort from last frame's order: linear when nothing moved past a neighbour.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      Item* x = sorted[i];
      std::size_t j = i;
      for (; j > 0 && before(x, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
      sorted[j] = x;
    }
    _order.insert(_order.end(), sorted.begin(), sorted.end());
  } else {
    for (const auto& c : kids) _order.push_back(c.get());
  }

  // Children are walked from a copy of the order: the scratch vector grows as they recurse.
  const std::size_t n = _order.size() - mark;
  auto child_at = [&](std::size_t i) { return _order[mark + i]; };
  for (std::size_t i = 0; i < n; ++i)
    if (child_at(i)->behind_parent()) _walk(*child_at(i), xf, mod, z, layer, clip);

  const Canvas& canvas = item.canvas();
  // Text already recorded draws from its pages this frame: none of them is wiped for another's.
  if (!_glyphs && item.scene() && item.scene()->has_text_atlas())
    _glyphs = &item.scene()->text_atlas().atlas();  // made by this very walk
  if (_glyphs)
    for (const GlyphPageRef& r : canvas.text_pages()) _glyphs->mark_used(r.page);
  if (!canvas.empty()) {
    Rect box = xf.apply(canvas.bounds());
    Rect view = clip ? _clips[std::size_t(clip)] : _viewport;
    // Touching counts: a box of no width (a vertical hairline) still shows.
    bool seen = box.x <= view.x + view.w && view.x <= box.x + box.w && box.y <= view.y + view.h &&
                view.y <= box.y + box.h;
    if (seen) {
      Color own = mod * item.self_modulate();
      if (own.a > 0.0f) {
        const bool inside = box.x >= view.x && box.y >= view.y &&
                            box.x + box.w <= view.x + view.w && box.y + box.h <= view.y + view.h;
        Entry e{layer,        z,    _seq++,
                &item,        xf,   {factor(own.r), factor(own.g), factor(own.b), factor(own.a)},
                item.blend(), clip, !inside};
        _entries.push_back(e);
        ++_stats.items_drawn;
      }
    } else {
      ++_stats.items_culled;
    }
  }

  for (std::size_t i = 0; i < n; ++i)
    if (!child_at(i)->behind_parent()) _walk(*child_at(i), xf, mod, z, layer, clip);
  _order.resize(mark);
}

int Renderer::_clip_for(const Item& item, const Affine& xf, int parent_clip) {
  Rect r = xf.apply(*item.clip());
  if (parent_clip) {
    const Rect& p = _clips[std::size_t(parent_clip)];
    float x0 = std::max(r.x, p.x), y0 = std::max(r.y, p.y);
    float x1 = std::min(r.x + r.w, p.x + p.w), y1 = std::min(r.y + r.h, p.y + p.h);
    r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  _clips.push_back(r);
  return int(_clips.size() - 1);
}

namespace {
SDL_Vertex mix(const SDL_Vertex& a, const SDL_Vertex& b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return std::uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
  };
  return {{a.position.x + (b.position.x - a.position.x) * t,
           a.position.y + (b.position.y - a.position.y) * t},
          {ch(a.color.r, b.color.r), ch(a.color.g, b.color.g), ch(a.color.b, b.color.b),
           ch(a.color.a, b.color.a)},
          {a.tex_coord.x + (b.tex_coord.x - a.tex_coord.x) * t,
           a.tex_coord.y + (b.tex_coord.y - a.tex_coord.y) * t}};
}

// Cuts a convex polygon to the side of one edge of the clip: axis 0 is x, 1 is y; keep >= v
// when `low`, else <= v.
int cut(const SDL_Vertex* in, int n, SDL_Vertex* out, int axis, float v, bool low) {
  auto inside = [&](const SDL_Vertex& p) {
    float c = axis == 0 ? p.position.x : p.position.y;
    return low ? c >= v : c <= v;
  };
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const SDL_Vertex& a = in[i];
    const SDL_Vertex& b = in[(i + 1) % n];
    bool ia = inside(a), ib = inside(b);
    if (ia) out[m++] = a;
    if (ia != ib) {
      float ca = axis == 0 ? a.position.x : a.position.y;
      float cb = axis == 0 ? b.position.x : b.position.y;
      out[m++] = mix(a, b, (v - ca) / (cb - ca));
    }
  }
  return m;
}
}  // namespace

void Renderer::_clip_triangle(int i0, int i1, int i2, const Rect& r, int first) {
  const SDL_Vertex* v = _verts.data();
  auto in = [&](int i) {
    const SDL_FPoint& p = v[i].position;
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
  };
  if (in(i0) && in(i1) && in(i2)) {
    _indices.insert(_indices.end(), {i0 - first, i1 - first, i2 - first});
    return;
  }
  SDL_Vertex a[9] = {v[i0], v[i1], v[i2]}, b[9];
  int n = 3;
  n = cut(a, n, b, 0, r.x, true);
  n = cut(b, n, a, 0, r.x + r.w, false);
  n = cut(a, n, b, 1, r.y, true);
  n = cut(b, n, a, 1, r.y + r.h, false);
  if (n < 3) return;
  const int base = int(_verts.size()) - first;
  _verts.insert(_verts.end(), a, a + n);
  for (int k = 1; k + 1 < n; ++k) _indices.insert(_indices.end(), {base, base + k, base + k + 1});
}

void Renderer::_emit(const Entry& e) {
  const Canvas& c = e.item->canvas();
  const auto& src = c.vertices();
  const int base = int(_verts.size());
  _verts.resize(_verts.size() + src.size());
  SDL_Vertex* out = _verts.data() + base;
  const Affine& m = e.xf;
  const std::uint32_t mr = e.mod[0], mg = e.mod[1], mb = e.mod[2], ma = e.mod[3];
  for (std::size_t i = 0; i < src.size(); ++i) {
    const Vertex& v = src[i];
    out[i].position = {m.a * v.pos.x + m.c * v.pos.y + m.tx, m.b * v.pos.x + m.d * v.pos.y + m.ty};
    out[i].color = {std::uint8_t((v.color.r * mr) >> 8), std::uint8_t((v.color.g * mg) >> 8),
                    std::uint8_t((v.color.b * mb) >> 8), std::uint8_t((v.color.a * ma) >> 8)};
    out[i].tex_coord = {v.uv.x, v.uv.y};
  }
  const auto& idx = c.indices();
  for (const DrawCmd& cmd : c.commands()) {
    if (cmd.index_count == 0) continue;
    const Blend blend = e.blend == Blend::Add ? Blend::Add : cmd.blend;
    if (_share || !cmd.texture) {
      _emit_run(e, base, cmd.texture, blend, cmd.first_index, cmd.index_count);
      continue;
    }
    // Without sharing, the plain shapes that the canvas recorded into a textured run go out on
    // their own: SDL's software rasteriser reads outside the texture for large triangles of one
    // constant texture coordinate.
    const std::uint32_t end = cmd.first_index + cmd.index_count;
    for (std::uint32_t i = cmd.first_index; i < end;) {
      const bool plain = src[idx[i]].uv.x < 0;
      std::uint32_t j = i + 3;
      while (j < end && (src[idx[j]].uv.x < 0) == plain) j += 3;
      _emit_run(e, base, plain ? TextureRef{} : cmd.texture, blend, i, std::min(j, end) - i);
      i = j;
    }
  }
}

void Renderer::_emit_run(const Entry& e, int base, const TextureRef& texture, Blend blend,
                         std::uint32_t first, std::uint32_t count) {
  const auto& idx = e.item->canvas().indices();
  Batch* b = _batches.empty() ? nullptr : &_batches.back();
  bool joins =
      b && b->blend == blend && (b->texture == texture || (_share && (!b->texture || !texture)));
  if (!joins) {
    _batches.push_back({texture, blend, std::uint32_t(_indices.size()), 0, base, 0});
    b = &_batches.back();
  } else if (!b->texture) {
    b->texture = texture;
  }
  const std::size_t before = _indices.size();
  if (e.clip) {
    // Clipping is done here, on the triangles, so a clipped item neither breaks its batch nor
    // depends on the SDL backend's clip support (the software one drops textured triangles
    // while a clip rectangle is set).
    const Rect& r = _clips[std::size_t(e.clip)];
    for (std::uint32_t i = first; i + 2 < first + count; i += 3)
      _clip_triangle(base + int(idx[i]), base + int(idx[i + 1]), base + int(idx[i + 2]), r,
                     b->first_vertex);
  } else if (e.partly) {
    // A long drawing (a stretch of road) is mostly out of view: its triangles there are dropped,
    // which no renderer then has to take in.
    const int off = base - b->first_vertex;
    const float x0 = _viewport.x, y0 = _viewport.y;
    const float x1 = x0 + _viewport.w, y1 = y0 + _viewport.h;
    const SDL_Vertex* v = _verts.data() + base;
    for (std::uint32_t i = first; i + 2 < first + count; i += 3) {
      const SDL_FPoint &p = v[idx[i]].position, &q = v[idx[i + 1]].position,
                       &r = v[idx[i + 2]].position;
      if ((p.x < x0 && q.x < x0 && r.x < x0) || (p.x > x1 && q.x > x1 && r.x > x1) ||
          (p.y < y0 && q.y < y0 && r.y < y0) || (p.y > y1 && q.y > y1 && r.y > y1))
        continue;
      _indices.insert(_indices.end(),
                      {off + int(idx[i]), off + int(idx[i + 1]), off + int(idx[i + 2])});
    }
  } else {
    const int off = base - b->first_vertex;
    for (std::uint32_t i = first; i < first + count; ++i) _indices.push_back(off + int(idx[i]));
  }
  b->index_count += std::uint32_t(_indices.size() - before);
  b->vertex_end = int(_verts.size());
}

SDL_Texture* Renderer::_upload(const TextureRef& t) {
  Gpu& g = _gpu[t->id()];
  if (g.tex && g.version == t->version()) return g.tex;
  const Rect* change = t->last_change();
  if (g.tex && change && g.version + 1 == t->version()) {
    // One small change since our copy (a glyph added to an atlas): send just those rows.
    SDL_Rect r{int(change->x), int(change->y), int(change->w), int(change->h)};
    SDL_Rect all{0, 0, t->width(), t->height()};
    if (SDL_IntersectRect(&r, &all, &r)) {
      const auto& px = t->pixels();
      const std::size_t at = (std::size_t(r.y) * std::size_t(t->width()) + std::size_t(r.x)) * 4;
      SDL_UpdateTexture(g.tex, &r, px.data() + at, t->width() * 4);
    }
    g.version = t->version();
    return g.tex;
  }
  int w = 0, h = 0;
  if (g.tex) SDL_QueryTexture(g.tex, nullptr, nullptr, &w, &h);
  if (g.tex && (w != t->width() || h != t->height() + Texture::EXTRA_ROWS)) {
    SDL_DestroyTexture(g.tex);
    g.tex = nullptr;
  }
  if (!g.tex) {
    g.tex = SDL_CreateTexture(_sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t->width(),
                              t->height() + Texture::EXTRA_ROWS);
    if (!g.tex) return nullptr;
  }
  std::vector<std::uint8_t> px = t->upload_pixels();
  SDL_UpdateTexture(g.tex, nullptr, px.data(), t->width() * 4);
  SDL_SetTextureScaleMode(g.tex, t->smooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  g.version = t->version();
  g.source = t;
  return g.tex;
}

void Renderer::_prune() {
  for (auto it = _gpu.begin(); it != _gpu.end();) {
    if (it->second.source.expired()) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = _gpu.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::_submit_own(const Color& clear) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(_sdl, &w, &h) != 0 || w <= 0 || h <= 0) return;
  if (_frame && (w != _frame_w || h != _frame_h)) {
    SDL_DestroyTexture(_frame);
    _frame = nullptr;
  }
  if (!_frame) {
    _frame = SDL_CreateTexture(_sdl, _target_format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!_frame) return;
    SDL_SetTextureBlendMode(_frame, SDL_BLENDMODE_NONE);
    _frame_w = w, _frame_h = h;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(_frame, nullptr, &pixels, &pitch) != 0) return;
  RasterTarget t;
  t.pixels = static_cast<std::uint32_t*>(pixels);
  t.width = w, t.height = h, t.stride = pitch / 4;
  t.swap_rb =
      _target_format == SDL_PIXELFORMAT_ARGB8888 || _target_format == SDL_PIXELFORMAT_RGB888;
  const Rgba8 c = Rgba8::from(clear);
  t.opaque = c.a == 255;
  raster_clear(t, c);
  for (const Batch& b : _batches) {
    RasterImage img;
    if (b.texture) {
      img.pixels = reinterpret_cast<const std::uint32_t*>(b.texture->pixels().data());
      img.width = b.texture->width();
      img.height = b.texture->height();
      img.smooth = b.texture->smooth();
      img.blank = b.texture->blank();
      img.id = b.texture->id();
      img.version = b.texture->version();
    }
    raster_triangles(t, _verts.data() + b.first_vertex, _indices.data() + b.first_index,
                     int(b.index_count), b.texture ? &img : nullptr, b.blend, _raster);
    ++_stats.geometry_calls;
  }
  SDL_UnlockTexture(_frame);
  SDL_RenderCopy(_sdl, _frame, nullptr, nullptr);
}

void Renderer::submit(const Color& clear) {
  if (!_sdl) return;
  if (_own) {
    _submit_own(clear);
    return;
  }
  std::uint32_t c = clear.to_rgba8();
  SDL_SetRenderDrawColor(_sdl, std::uint8_t(c >> 24), std::uint8_t(c >> 16), std::uint8_t(c >> 8),
                         std::uint8_t(c));
  SDL_RenderClear(_sdl);
  for (const Batch& b : _batches) {
    SDL_Texture* tex = nullptr;
    if (b.texture) {
      tex = _upload(b.texture);
      if (!tex) continue;
      SDL_SetTextureBlendMode(tex, sdl_blend(b.blend));
    } else {
      SDL_SetRenderDrawBlendMode(_sdl, sdl_blend(b.blend));
    }
    SDL_RenderGeometry(_sdl, tex, _verts.data() + b.first_vertex, b.vertex_end - b.first_vertex,
                       _indices.data() + b.first_index, int(b.index_count));
    ++_stats.geometry_calls;
  }
}

void Renderer::draw(Scene& scene) {
  build(scene);
  submit(scene.clear_color());
}

}  // namespace eng
