#pragma once
// A recording canvas. An item draws into it once (filled polygons, circles, arcs, polylines,
// rectangles, sprites, style boxes, text) and the canvas keeps the result as triangles in the
// item's local units, grouped into commands of one texture and one blend mode. The renderer
// replays those triangles every frame under the item's transform and colour; nothing is
// tessellated again until the item asks to be redrawn.
//
// Shapes get a thin anti-aliased fringe (alpha falling to 0 over `fringe` units, one unit by
// default, which is about a pixel at scale 1 on the 720-unit canvas). A drawing transform (origin,
// angle, non-uniform scale) applies to everything recorded after it, widths and fringes included,
// until it is reset. Untextured shapes carry no texture and may join any neighbouring batch.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/color.h"
#include "engine/geom.h"
#include "engine/text/glyph_page_ref.h"
#include "engine/texture.h"

namespace eng {

enum class Blend : std::uint8_t { Normal, Add };

// Which sides of a stroke get the anti-aliased fringe. Left is the left hand of someone walking
// the line from its first point on screen (y down): above a line drawn left to right. A side that
// another shape always covers needs none, and leaving it out saves a third of the triangles.
enum class StrokeEdges : std::uint8_t { Both, Left, Right };

struct Rgba8 {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  static Rgba8 from(const Color& c) {
    std::uint32_t v = c.to_rgba8();
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  }
};

struct Vertex {
  Vec2 pos;
  Rgba8 color;
  Vec2 uv;  // texture coordinates in the uploaded texture (see Texture::uv)
};

// One run of triangles sharing a texture (nullptr: untextured) and a blend mode.
struct DrawCmd {
  TextureRef texture;
  Blend blend = Blend::Normal;
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
};

class StyleBox;
class Font;
class TextAtlas;
struct TextStyle;
struct TextLayout;

class Canvas {
 public:
  void clear();
  bool empty() const { return _indices.empty(); }

  // --- state -----------------------------------------------------------------------------
  // Local points are drawn at origin + R(angle)·(scale·p).
  void set_transform(Vec2 origin, float angle = 0.0f, Vec2 scale = {1, 1});
  void set_transform(const Affine& t) { _xf = t; }
  void reset_transform() { _xf = Affine{}; }
  const Affine& transform() const { return _xf; }
  void set_blend(Blend b) { _blend = b; }
  Blend blend() const { return _blend; }
  // Width of the anti-aliased edge in the item's local units (about a pixel at scale 1); 0 turns
  // it off.
  void set_fringe(float units) { _fringe = units < 0 ? 0 : units; }
  float fringe() const { return _fringe; }
  // The sides of the strokes recorded from now on that get a fringe (both by default).
  void set_stroke_edges(StrokeEdges e) { _stroke_edges = e; }
  StrokeEdges stroke_edges() const { return _stroke_edges; }

  // --- shapes ------------------------------------------------------------------------------
  // A simple polygon, convex or concave, either winding. Fewer than three distinct points, or no
  // area, draw nothing.
  void polygon(std::span<const Vec2> pts, const Color& c);
  // The same with one colour per point (a missing colour repeats the last one).
  void polygon(std::span<const Vec2> pts, std::span<const Color> colors);
  // `segments` 0 picks a count from the radius on screen (as the fringe gives it) so the edge
  // stays smooth.
  void circle(Vec2 center, float radius, const Color& c, int segments = 0);
  // A polyline through `points` points from angle a0 to a1 (radians, clockwise on screen); 0
  // picks the count from the radius on screen, as a circle does. A sweep of a full turn closes the
  // ring.
  void arc(Vec2 center, float radius, float a0, float a1, int points, const Color& c,
           float width = 1.0f);
  // Corners are joined with mitres (capped for very sharp turns); ends are cut square at the end
  // points.
  void polyline(std::span<const Vec2> pts, const Color& c, float width = 1.0f, bool closed = false);
  void line(Vec2 a, Vec2 b, const Color& c, float width = 1.0f);
  void rect(const Rect& r, const Color& c);
  // Each corner its own colour: top-left, top-right, bottom-right, bottom-left.
  void rect(const Rect& r, const Color& tl, const Color& tr, const Color& br, const Color& bl);
  // Four corners in order, one colour, no fringe: the fast path for many small squares.
  void quad(const Vec2 (&pts)[4], const Color& c);
  // The outline's stroke is centred on the rectangle's edges.
  void rect_outline(const Rect& r, const Color& c, float width = 1.0f);

  // --- images ------------------------------------------------------------------------------
  // The image (or its `src` part, in pixels) stretched over `dst`, multiplied by `tint`;
  // `flip_h` mirrors it left to right.
  void texture_rect(const TextureRef& tex, const Rect& dst, const Color& tint = colors::WHITE,
                    bool flip_h = false, std::optional<Rect> src = std::nullopt);
  // A flat box: shadow, border and fill.
  void style_box(const Rect& r, const StyleBox& box);

  // --- text ----------------------------------------------------------------------------------
  // Shapes `utf8` with `font`, packs its glyphs into `atlas` and records the quads at `pos` (the
  // top-left of the first line, or its baseline, per the style's origin). Returns the width.
  float text(TextAtlas& atlas, Font& font, std::string_view utf8, Vec2 pos, const TextStyle& style);
  // A layout made earlier with `atlas` (labels that measure before they draw).
  void text_layout(TextAtlas& atlas, const TextLayout& layout, Vec2 pos);
  // The glyph pages the text recorded here samples, each as it was then: once one of them is
  // wiped, the drawing must be recorded again.
  const std::vector<GlyphPageRef>& text_pages() const { return _text_pages; }

  // --- low level ---------------------------------------------------------------------------
  // Triangles with their own texture coordinates, in drawing units (the transform applies).
  void mesh(const TextureRef& tex, std::span<const Vertex> verts,
            std::span<const std::uint32_t> indices);
  // A convex outline whose outward normal at each point is known (rounded boxes): filled with
  // `c`, with the anti-aliased fringe pushed along the normals.
  void convex_fill(std::span<const Vec2> pts, std::span<const Vec2> normals, const Color& c,
                   float fringe);
  // The band between two outlines with the same number of points, with a fringe outside `outer`
  // when `fringe` > 0.
  void band(std::span<const Vec2> outer, std::span<const Vec2> outer_normals,
            std::span<const Vec2> inner, const Color& c, float fringe);

  // --- the recording -----------------------------------------------------------------------
  const std::vector<Vertex>& vertices() const { return _verts; }
  const std::vector<std::uint32_t>& indices() const { return _indices; }
  const std::vector<DrawCmd>& commands() const { return _cmds; }
  // The box around every vertex, in local units; empty when nothing was drawn.
  Rect bounds() const;

 private:
  void _begin(const TextureRef& tex);
  // Untextured vertices carry uv (-1, -1); the renderer points them at a white texel when they
  // share a batch with a texture.
  std::uint32_t _vertex(Vec2 p, Rgba8 c, Vec2 uv = {-1, -1});
  void _tri(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  float _scaled_fringe() const;
  void _fill(std::span<const Vec2> pts, std::span<const Color> colors);
  void _stroke(std::span<const Vec2> pts, const Color& c, float width, bool closed);
  // Leaves out the points that bend the line by less than `tol` (ends and a closed outline's
  // first point kept): a gently curving line sampled every few units keeps its look with far
  // fewer pieces.
  static void _straighten(std::vector<Vec2>& pts, float tol, bool closed);

  std::vector<Vertex> _verts;
  std::vector<std::uint32_t> _indices;
  std::vector<DrawCmd> _cmds;
  Affine _xf;
  Blend _blend = Blend::Normal;
  float _fringe = 1.0f;
  StrokeEdges _stroke_edges = StrokeEdges::Both;
  mutable std::optional<Rect> _bounds;
  std::vector<GlyphPageRef> _text_pages;
};

// Number of segments that keep a circle of `radius` pixels smooth on screen.
int circle_segments(float radius);

}  // namespace eng
