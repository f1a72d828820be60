#include "engine/renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/item.h"
#include "engine/scene.h"

namespace eng {

namespace {
std::uint16_t factor(float v) {
  return std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 256.0f));
}

SDL_BlendMode sdl_blend(Blend b) {
  return b == Blend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}
}  // namespace

Renderer::Renderer(SDL_Renderer* sdl) : _sdl(sdl) {
  _clips.push_back({});
}

Renderer::~Renderer() {
  for (auto& [id, g] : _gpu)
    if (g.tex) SDL_DestroyTexture(g.tex);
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
  if ((++_frames & 63) == 0) _prune();
  if (pixels.x <= 0 || pixels.y <= 0) return;

  const Vec2 view = scene.view_size();
  const float k = view.y > 0 ? pixels.y / view.y : 1.0f;
  _screen = Affine::scaling({k, k});
  _world = _screen;
  if (Camera* cam = scene.camera()) _world = _screen * cam->view_transform(view);
  _viewport = {0, 0, pixels.x, pixels.y};

  _walk(scene.root(), Affine{}, colors::WHITE, 0, 0, 0);

  std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.z != b.z) return a.z < b.z;
    return a.seq < b.seq;
  });
  for (const Entry& e : _entries) _emit(e);

  // Untextured vertices that ended up in a textured batch sample its white texel.
  for (const Batch& b : _batches) {
    if (!b.texture) continue;
    const Vec2 white = b.texture->white_uv();
    for (std::uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) {
      SDL_Vertex& v = _verts[std::size_t(_indices[i])];
      if (v.tex_coord.x < 0) v.tex_coord = {white.x, white.y};
    }
  }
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
    // SDL takes an empty clip for "no clip": draw nothing instead.
    const SDL_Rect& r = _clips[std::size_t(clip)];
    if (r.w <= 0 || r.h <= 0) return;
  }

  const auto& kids = item.children();
  const std::size_t mark = _order.size();
  for (const auto& c : kids) _order.push_back(c.get());
  if (item.y_sort())
    std::stable_sort(
        _order.begin() + std::ptrdiff_t(mark), _order.end(),
        [](const Item* a, const Item* b) { return a->position().y < b->position().y; });

  // Children are walked from a copy of the order: the scratch vector grows as they recurse.
  const std::size_t n = _order.size() - mark;
  auto child_at = [&](std::size_t i) { return _order[mark + i]; };
  for (std::size_t i = 0; i < n; ++i)
    if (child_at(i)->behind_parent()) _walk(*child_at(i), xf, mod, z, layer, clip);

  const Canvas& canvas = item.canvas();
  if (!canvas.empty()) {
    Rect box = xf.apply(canvas.bounds());
    Rect view = clip ? Rect{float(_clips[std::size_t(clip)].x), float(_clips[std::size_t(clip)].y),
                            float(_clips[std::size_t(clip)].w), float(_clips[std::size_t(clip)].h)}
                     : _viewport;
    // Touching counts: a box of no width (a vertical hairline) still shows.
    bool seen = box.x <= view.x + view.w && view.x <= box.x + box.w && box.y <= view.y + view.h &&
                view.y <= box.y + box.h;
    if (seen) {
      Color own = mod * item.self_modulate();
      if (own.a > 0.0f) {
        Entry e{layer,        z,   _seq++,
                &item,        xf,  {factor(own.r), factor(own.g), factor(own.b), factor(own.a)},
                item.blend(), clip};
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
  SDL_Rect s{int(std::floor(r.x)), int(std::floor(r.y)), 0, 0};
  s.w = int(std::ceil(r.x + r.w)) - s.x;
  s.h = int(std::ceil(r.y + r.h)) - s.y;
  if (parent_clip) {
    SDL_Rect out;
    if (!SDL_IntersectRect(&s, &_clips[std::size_t(parent_clip)], &out)) out = {s.x, s.y, 0, 0};
    s = out;
  }
  _clips.push_back(s);
  return int(_clips.size() - 1);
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
    Batch* b = _batches.empty() ? nullptr : &_batches.back();
    bool joins = b && b->blend == blend && b->clip == e.clip &&
                 (b->texture == cmd.texture || (_share && (!b->texture || !cmd.texture)));
    if (!joins) {
      _batches.push_back({cmd.texture, blend, e.clip, std::uint32_t(_indices.size()), 0});
      b = &_batches.back();
    } else if (!b->texture) {
      b->texture = cmd.texture;
    }
    for (std::uint32_t i = cmd.first_index; i < cmd.first_index + cmd.index_count; ++i)
      _indices.push_back(base + int(idx[i]));
    b->index_count += cmd.index_count;
  }
}

SDL_Texture* Renderer::_upload(const TextureRef& t) {
  Gpu& g = _gpu[t->id()];
  if (g.tex && g.version == t->version()) return g.tex;
  int w = 0, h = 0;
  if (g.tex) SDL_QueryTexture(g.tex, nullptr, nullptr, &w, &h);
  if (g.tex && (w != t->width() || h != t->height() + 2)) {
    SDL_DestroyTexture(g.tex);
    g.tex = nullptr;
  }
  if (!g.tex) {
    g.tex = SDL_CreateTexture(_sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t->width(),
                              t->height() + 2);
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

void Renderer::submit(const Color& clear) {
  if (!_sdl) return;
  std::uint32_t c = clear.to_rgba8();
  SDL_SetRenderDrawColor(_sdl, std::uint8_t(c >> 24), std::uint8_t(c >> 16), std::uint8_t(c >> 8),
                         std::uint8_t(c));
  SDL_RenderSetClipRect(_sdl, nullptr);
  SDL_RenderClear(_sdl);
  int clip = 0;
  for (const Batch& b : _batches) {
    if (b.clip != clip) {
      clip = b.clip;
      SDL_RenderSetClipRect(_sdl, clip ? &_clips[std::size_t(clip)] : nullptr);
    }
    SDL_Texture* tex = nullptr;
    if (b.texture) {
      tex = _upload(b.texture);
      if (!tex) continue;
      SDL_SetTextureBlendMode(tex, sdl_blend(b.blend));
    } else {
      SDL_SetRenderDrawBlendMode(_sdl, sdl_blend(b.blend));
    }
    SDL_RenderGeometry(_sdl, tex, _verts.data(), int(_verts.size()),
                       _indices.data() + b.first_index, int(b.index_count));
    ++_stats.geometry_calls;
  }
  if (clip) SDL_RenderSetClipRect(_sdl, nullptr);
}

void Renderer::draw(Scene& scene) {
  build(scene);
  submit(scene.clear_color());
}

}  // namespace eng
