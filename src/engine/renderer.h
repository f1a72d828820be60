#pragma once
// Turns the scene into SDL_RenderGeometry calls. Each frame it walks the visible items (y-sorted
// children in y order, children drawn behind their parent first), skips those whose recorded
// drawing lies outside the view, puts every drawing under its item's transform and colour, sorts
// by layer and z (stable: equal z keeps the walk's order) and merges neighbouring drawings into
// batches of one texture and blend mode; clipped items are cut to their rectangle here. Untextured
// shapes join whatever texture their neighbours use, through its white texel, so a scene of shapes
// and a few images needs a handful of calls, not one per item.
//
// `build` does all of that without touching SDL; `submit` hands the batches over. The split lets
// a benchmark time the engine's own work apart from rasterisation.
//
// On SDL's software renderer the batches are not handed to SDL one by one: the engine fills them
// into a frame-sized streaming texture itself (see raster.h) and SDL only copies that to the
// window. SDL's own path stays available to compare pictures against.

#include <SDL2/SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/canvas.h"
#include "engine/geom.h"
#include "engine/raster.h"

namespace eng {

class GlyphAtlas;
class Item;
class Scene;

struct RenderStats {
  int items_walked = 0;
  int items_drawn = 0;
  int items_culled = 0;
  int batches = 0;
  int geometry_calls = 0;
  int vertices = 0;
  int triangles = 0;
};

class Renderer {
 public:
  // `target_format`: the pixel format of what `sdl` draws into, when it draws into a surface of
  // the caller's (0: the window's).
  explicit Renderer(SDL_Renderer* sdl, std::uint32_t target_format = 0);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  SDL_Renderer* sdl() const { return _sdl; }
  // Off: untextured shapes batch only with other untextured shapes. On by default, except where
  // the pixels are filled on the CPU (SDL's software renderer, OpenGL on llvmpipe).
  void set_share_batches(bool on) { _share = on; }
  // On by default on SDL's software renderer (and only possible there): the engine rasterises the
  // frame itself. Off: SDL draws every batch.
  void set_own_raster(bool on);
  bool own_raster() const { return _own; }

  // The frame's batches for an output of `pixels` (the canvas is scaled to its height).
  void build(Scene& scene, Vec2 pixels);
  void build(Scene& scene);  // at the renderer's output size
  // Clears to the scene's colour and draws the built batches.
  void submit(const Color& clear);
  // build + submit.
  void draw(Scene& scene);
  const RenderStats& stats() const { return _stats; }

  // GPU copies still held (textures freed since are released on the next build).
  std::size_t gpu_textures() const { return _gpu.size(); }

  // One run of the built frame: triangles of one texture (null: plain shapes) and one blend mode.
  // Its indices count from `first_vertex`.
  struct Batch {
    TextureRef texture;
    Blend blend;
    std::uint32_t first_index;
    std::uint32_t index_count;
    int first_vertex;  // indices count from here
    int vertex_end;
  };
  // The frame last built, as it goes out: vertices in output pixels (texture coordinates in the
  // uploaded texture's), the indices and the batches in drawing order. Checks of what a frame
  // shows read it.
  const std::vector<SDL_Vertex>& vertices() const { return _verts; }
  const std::vector<int>& indices() const { return _indices; }
  const std::vector<Batch>& batches() const { return _batches; }

 private:
  struct Entry {
    int layer;
    int z;
    std::uint32_t seq;
    Item* item;
    Affine xf;
    std::uint16_t mod[4];  // colour multiplier, 0..256 per channel
    Blend blend;
    int clip;
    bool partly;  // its drawing reaches outside the view: triangles are culled one by one
  };
  struct Gpu {
    SDL_Texture* tex = nullptr;
    std::uint64_t version = 0;
    std::weak_ptr<Texture> source;
  };

  void _walk(Item& item, const Affine& parent, const Color& pmod, int pz, int layer, int clip);
  void _emit(const Entry& e);
  void _emit_run(const Entry& e, int base, const TextureRef& texture, Blend blend,
                 std::uint32_t first, std::uint32_t count);
  int _clip_for(const Item& item, const Affine& xf, int parent_clip);
  void _clip_triangle(int i0, int i1, int i2, const Rect& r, int first);
  SDL_Texture* _upload(const TextureRef& t);
  void _submit_own(const Color& clear);
  void _prune();

  SDL_Renderer* _sdl;
  bool _share = true;
  bool _software = false;
  bool _own = false;
  std::uint32_t _target_format = 0;
  SDL_Texture* _frame = nullptr;  // what the engine rasterises into
  RasterScratch _raster;          // and its working memory
  int _frame_w = 0, _frame_h = 0;
  Affine _screen;  // canvas units to pixels
  Affine _world;   // world units to pixels (camera included)
  Rect _viewport;
  std::uint32_t _seq = 0;
  GlyphAtlas* _glyphs = nullptr;  // the scene's, while a frame is built
  std::vector<Entry> _entries;
  std::vector<Rect> _clips;  // in pixels; index 0: no clip
  std::vector<SDL_Vertex> _verts;
  std::vector<int> _indices;
  std::vector<Batch> _batches;
  std::vector<Item*> _order;  // scratch for sorting children
  std::unordered_map<std::uint64_t, Gpu> _gpu;
  std::uint32_t _frames = 0;
  RenderStats _stats;
};

}  // namespace eng
