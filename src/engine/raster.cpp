#include "engine/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/texture.h"

namespace eng {

namespace {

using i64 = std::int64_t;

// Positions and edge values carry one bit below the pixel, so a pixel's centre is a whole number.
struct Pt {
  i64 x, y;
};

i64 cross(Pt a, Pt b, i64 cx, i64 cy) {
  return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// Pixels on a top or left edge belong to the triangle, those on the others to its neighbour, so
// two triangles sharing an edge never both cover a pixel.
bool top_left(Pt a, Pt b, bool clockwise) {
  if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
  return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

i64 to_pixel(float v) {
  // Cut towards zero, as SDL does; far-off points are held where the arithmetic stays exact.
  return i64(int(std::clamp(v, -16777216.0f, 16777216.0f)));
}

// A quantity interpolated across the triangle: its numerator sum(w_i * value_i) grows by a fixed
// step per pixel and per row and is divided by the area at each pixel. Numerators stay below 2^53,
// so doubles hold them exactly; the small lift before cutting keeps whole quotients whole.
struct Lerp {
  double row = 0, dx = 0, dy = 0;
  void setup(const i64 w[3], const i64 wdx[3], const i64 wdy[3], double v0, double v1, double v2) {
    row = double(w[0]) * v0 + double(w[1]) * v1 + double(w[2]) * v2;
    dx = double(wdx[0]) * v0 + double(wdx[1]) * v1 + double(wdx[2]) * v2;
    dy = double(wdy[0]) * v0 + double(wdy[1]) * v1 + double(wdy[2]) * v2;
  }
};
constexpr double LIFT = 1e-10;

inline int cut(double num, double inv_area) {
  return int(num * inv_area + LIFT);
}

// Channels of a colour in the target's byte order (alpha apart).
struct Rgb {
  int c0, c1, c2;
};

inline Rgb order(int r, int g, int b, bool swap) {
  return swap ? Rgb{b, g, r} : Rgb{r, g, b};
}

inline std::uint32_t pack(int c0, int c1, int c2, std::uint32_t a) {
  return std::uint32_t(c0) | (std::uint32_t(c1) << 8) | (std::uint32_t(c2) << 16) | (a << 24);
}

// Opaque runs are most of a frame's pixels: a plain loop the compiler turns into wide stores.
[[gnu::noinline]] void fill(std::uint32_t* __restrict p, int n, std::uint32_t v) {
  for (int i = 0; i < n; ++i) p[i] = v;
}

// Straight alpha over the target: d + (s - d) * a / 256 per channel, two channels at a time.
inline std::uint32_t over_fast(std::uint32_t d, std::uint32_t s, std::uint32_t a) {
  const std::uint32_t rb = d & 0xff00ff, g = d & 0xff00;
  const std::uint32_t rb2 = (rb + ((((s & 0xff00ff) - rb) * a) >> 8)) & 0xff00ff;
  const std::uint32_t g2 = (g + ((((s & 0xff00) - g) * a) >> 8)) & 0xff00;
  return rb2 | g2 | 0xff000000u;
}

// Straight alpha over the target: d + (s - d) * a / 256 per channel.
inline std::uint32_t over(std::uint32_t d, Rgb s, int a, bool opaque) {
  auto ch = [a](int dc, int sc) { return dc + (((sc - dc) * a) >> 8); };
  const int d0 = int(d & 0xff), d1 = int((d >> 8) & 0xff), d2 = int((d >> 16) & 0xff);
  std::uint32_t da = 255;
  if (!opaque) {
    const std::uint32_t old = d >> 24;
    da = std::uint32_t(a) + ((old * std::uint32_t(255 - a)) >> 8);
  }
  return pack(ch(d0, s.c0), ch(d1, s.c1), ch(d2, s.c2), da);
}

// Light added to the target: d + s * a / 255, held at 255; the target's alpha stays.
inline std::uint32_t add(std::uint32_t d, Rgb s, int a) {
  auto ch = [a](int dc, int sc) { return std::min(255, dc + sc * a / 255); };
  return pack(ch(int(d & 0xff), s.c0), ch(int((d >> 8) & 0xff), s.c1),
              ch(int((d >> 16) & 0xff), s.c2), d >> 24);
}

// A texel already multiplied by its alpha, over or added to the target.
inline std::uint32_t over_premul(std::uint32_t d, Rgb s, int a, bool opaque) {
  const int k = 255 - a;
  auto ch = [k](int dc, int sc) { return sc + k * dc / 255; };
  std::uint32_t da = 255;
  if (!opaque) da = std::uint32_t(a + k * int(d >> 24) / 255);
  return pack(ch(int(d & 0xff), s.c0), ch(int((d >> 8) & 0xff), s.c1),
              ch(int((d >> 16) & 0xff), s.c2), da);
}

inline std::uint32_t add_premul(std::uint32_t d, Rgb s) {
  auto ch = [](int dc, int sc) { return std::min(255, dc + sc); };
  return pack(ch(int(d & 0xff), s.c0), ch(int((d >> 8) & 0xff), s.c1),
              ch(int((d >> 16) & 0xff), s.c2), d >> 24);
}

inline std::uint32_t texel(const RasterImage& img, int x, int y) {
  if (y < img.height) return img.pixels[std::size_t(y) * std::size_t(img.width) + std::size_t(x)];
  return y == img.height ? 0u : 0xffffffffu;  // the clear row, then the white ones
}

struct Triangle {
  i64 w[3];    // edge values at the first pixel of the current row
  i64 wdx[3];  // per pixel to the right
  i64 wdy[3];  // per row down
  i64 bias[3];
  double inv_dx[3];  // 1 / wdx, for the ends of each row's span
  double inv_area;
  int x0, x1, y0, y1;  // pixels covered by the box, end exclusive
};

// Sets up the edges of one triangle; false when it covers no pixel of the target.
bool setup(const RasterTarget& t, const Pt p[3], Triangle& tr, i64& area) {
  area = cross(p[0], p[1], p[2].x, p[2].y);
  if (area == 0) return false;
  const i64 min_x = std::min({p[0].x, p[1].x, p[2].x}), max_x = std::max({p[0].x, p[1].x, p[2].x});
  const i64 min_y = std::min({p[0].y, p[1].y, p[2].y}), max_y = std::max({p[0].y, p[1].y, p[2].y});
  i64 x0 = min_x >> 1, y0 = min_y >> 1;
  i64 x1 = x0 + ((max_x - min_x) >> 1), y1 = y0 + ((max_y - min_y) >> 1);
  x0 = std::max<i64>(x0, 0), y0 = std::max<i64>(y0, 0);
  x1 = std::min<i64>(x1, t.width), y1 = std::min<i64>(y1, t.height);
  if (x0 >= x1 || y0 >= y1) return false;
  tr.x0 = int(x0), tr.x1 = int(x1), tr.y0 = int(y0), tr.y1 = int(y1);

  const bool cw = area > 0;
  const i64 s = cw ? 1 : -1;
  area *= s;
  const i64 cx = x0 * 2 + 1, cy = y0 * 2 + 1;
  const int e[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    const Pt a = p[e[i][0]], b = p[e[i][1]];
    tr.w[i] = s * cross(a, b, cx, cy);
    tr.wdx[i] = s * (a.y - b.y) * 2;
    tr.wdy[i] = s * (b.x - a.x) * 2;
    tr.bias[i] = top_left(a, b, cw) ? 0 : -1;
    tr.inv_dx[i] = tr.wdx[i] ? 1.0 / double(tr.wdx[i]) : 0.0;
  }
  tr.inv_area = 1.0 / double(area);
  return true;
}

// The pixels of the current row inside all three edges, as offsets from x0; false when none.
// Each edge's end is estimated in floating point and settled exactly on the integers.
inline bool span(const Triangle& tr, int& lo, int& hi) {
  i64 l = 0, h = tr.x1 - tr.x0 - 1;
  for (int i = 0; i < 3; ++i) {
    const i64 wb = tr.w[i] + tr.bias[i], d = tr.wdx[i];
    if (d == 0) {
      if (wb < 0) return false;
    } else if (d > 0) {
      if (wb >= 0) continue;
      // The first x with wb + x * d >= 0.
      i64 x = i64(double(-wb) * tr.inv_dx[i]);  // a cut: the loops settle it
      while (x > 0 && wb + (x - 1) * d >= 0) --x;
      while (wb + x * d < 0) ++x;
      l = std::max(l, x);
    } else {
      if (wb < 0) return false;
      // The last x with wb + x * d >= 0.
      i64 x = i64(double(wb) * -tr.inv_dx[i]);
      while (wb + (x + 1) * d >= 0) ++x;
      while (x >= 0 && wb + x * d < 0) --x;
      h = std::min(h, x);
    }
    if (l > h) return false;
  }
  if (l > h) return false;
  lo = int(l), hi = int(h);
  return true;
}

void next_row(Triangle& tr) {
  for (int i = 0; i < 3; ++i) tr.w[i] += tr.wdy[i];
}

bool same_color(SDL_Color a, SDL_Color b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A texel's channels scaled by the vertex colour, then multiplied by the alpha that leaves.
struct Scaled {
  int r, g, b, a;
};
inline Scaled scaled(std::uint32_t s, SDL_Color mod, bool mod_rgb, bool mod_a) {
  Scaled c{int(s & 0xff), int((s >> 8) & 0xff), int((s >> 16) & 0xff), int(s >> 24)};
  if (mod_rgb) c.r = c.r * mod.r / 255, c.g = c.g * mod.g / 255, c.b = c.b * mod.b / 255;
  if (mod_a) c.a = c.a * mod.a / 255;
  if (c.a < 255) c.r = c.r * c.a / 255, c.g = c.g * c.a / 255, c.b = c.b * c.a / 255;
  return c;
}

// A texel, modulated, multiplied by its alpha and put down over or added to `d`.
inline std::uint32_t put_texel(std::uint32_t d, std::uint32_t s, SDL_Color mod, bool mod_rgb,
                               bool mod_a, bool addv, const RasterTarget& t) {
  if (s < 0x01000000u && !addv) return d;  // a clear texel
  const Scaled sc = scaled(s, mod, mod_rgb, mod_a);
  if (sc.a == 0 && !addv) return d;
  const Rgb c = order(sc.r, sc.g, sc.b, t.swap_rb);
  if (addv) return add_premul(d, c);
  if (sc.a == 255 && t.opaque) return pack(c.c0, c.c1, c.c2, 255);
  return over_premul(d, c, sc.a, t.opaque);
}

// A texel as light to add: modulated, multiplied by its alpha, in the target's order, no alpha.
inline std::uint32_t light(std::uint32_t s, SDL_Color mod, bool mod_rgb, bool mod_a, bool swap) {
  const Scaled sc = scaled(s, mod, mod_rgb, mod_a);
  const Rgb c = order(sc.r, sc.g, sc.b, swap);
  return pack(c.c0, c.c1, c.c2, 0);
}

void plain_triangle(const RasterTarget& t, const SDL_Vertex* v[3], const Pt p[3], Blend blend) {
  Triangle tr;
  i64 area;
  if (!setup(t, p, tr, area)) return;
  const SDL_Color c0 = v[0]->color, c1 = v[1]->color, c2 = v[2]->color;
  const bool uniform = same_color(c0, c1) && same_color(c1, c2);
  const bool addv = blend == Blend::Add;
  if (uniform) {
    if (c0.a == 0) return;
    const Rgb s = order(c0.r, c0.g, c0.b, t.swap_rb);
    const std::uint32_t solid = pack(s.c0, s.c1, s.c2, 255);
    for (int y = tr.y0; y < tr.y1; ++y, next_row(tr)) {
      int lo, hi;
      if (!span(tr, lo, hi)) continue;
      std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride) + tr.x0;
      if (addv) {
        for (int x = lo; x <= hi; ++x) row[x] = add(row[x], s, c0.a);
      } else if (c0.a == 255 && t.opaque) {
        fill(row + lo, hi + 1 - lo, solid);
      } else if (t.opaque) {
        for (int x = lo; x <= hi; ++x) row[x] = over_fast(row[x], solid, c0.a);
      } else {
        for (int x = lo; x <= hi; ++x) row[x] = over(row[x], s, c0.a, t.opaque);
      }
    }
    return;
  }
  Lerp ch[4];
  const double r[3] = {double(c0.r), double(c1.r), double(c2.r)};
  const double g[3] = {double(c0.g), double(c1.g), double(c2.g)};
  const double b[3] = {double(c0.b), double(c1.b), double(c2.b)};
  const double a[3] = {double(c0.a), double(c1.a), double(c2.a)};
  ch[0].setup(tr.w, tr.wdx, tr.wdy, r[0], r[1], r[2]);
  ch[1].setup(tr.w, tr.wdx, tr.wdy, g[0], g[1], g[2]);
  ch[2].setup(tr.w, tr.wdx, tr.wdy, b[0], b[1], b[2]);
  ch[3].setup(tr.w, tr.wdx, tr.wdy, a[0], a[1], a[2]);
  const double k = tr.inv_area;
  const bool flat_rgb =
      c0.r == c1.r && c1.r == c2.r && c0.g == c1.g && c1.g == c2.g && c0.b == c1.b && c1.b == c2.b;
  for (int y = tr.y0; y < tr.y1; ++y) {
    int lo, hi;
    if (span(tr, lo, hi)) {
      std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride) + tr.x0;
      double nr = ch[0].row + lo * ch[0].dx, ng = ch[1].row + lo * ch[1].dx;
      double nb = ch[2].row + lo * ch[2].dx, na = ch[3].row + lo * ch[3].dx;
      if (flat_rgb) {
        // An edge's fade: one colour, only alpha changes across it.
        const Rgb s = order(c0.r, c0.g, c0.b, t.swap_rb);
        const std::uint32_t solid = pack(s.c0, s.c1, s.c2, 255);
        for (int x = lo; x <= hi; ++x, na += ch[3].dx) {
          const int al = cut(na, k);
          if (al <= 0) continue;
          if (addv)
            row[x] = add(row[x], s, al);
          else if (al == 255)
            row[x] = solid;
          else if (t.opaque)
            row[x] = over_fast(row[x], solid, std::uint32_t(al));
          else
            row[x] = over(row[x], s, al, t.opaque);
        }
      } else {
        for (int x = lo; x <= hi; ++x) {
          const int al = cut(na, k);
          if (al > 0) {
            const Rgb s = order(cut(nr, k), cut(ng, k), cut(nb, k), t.swap_rb);
            if (addv)
              row[x] = add(row[x], s, al);
            else if (al == 255)
              row[x] = pack(s.c0, s.c1, s.c2, 255);
            else
              row[x] = over(row[x], s, al, t.opaque);
          }
          nr += ch[0].dx, ng += ch[1].dx, nb += ch[2].dx, na += ch[3].dx;
        }
      }
    }
    next_row(tr);
    for (Lerp& l : ch) l.row += l.dy;
  }
}

void textured_triangle(const RasterTarget& t, const SDL_Vertex* v[3], const Pt p[3],
                       const RasterImage& img, Blend blend) {
  Triangle tr;
  i64 area;
  if (!setup(t, p, tr, area)) return;
  // Texel coordinates as SDL takes them: cut to whole texels of the uploaded texture, the far
  // edge pulled in by one so interpolation never reaches past it.
  const int tw = img.width, th = img.height + Texture::EXTRA_ROWS;
  int sx[3], sy[3];
  for (int i = 0; i < 3; ++i) {
    sx[i] = int(std::clamp(v[i]->tex_coord.x * float(tw), -1e6f, 1e6f));
    sy[i] = int(std::clamp(v[i]->tex_coord.y * float(th), -1e6f, 1e6f));
  }
  const int max_x = std::max({sx[0], sx[1], sx[2]}), min_x = std::min({sx[0], sx[1], sx[2]});
  const int max_y = std::max({sy[0], sy[1], sy[2]}), min_y = std::min({sy[0], sy[1], sy[2]});
  for (int i = 0; i < 3; ++i) {
    if (max_x > min_x && sx[i] == max_x) --sx[i];
    if (max_y > min_y && sy[i] == max_y) --sy[i];
  }
  const SDL_Color c0 = v[0]->color, c1 = v[1]->color, c2 = v[2]->color;
  const bool uniform = same_color(c0, c1) && same_color(c1, c2);
  const bool mod_rgb = c0.r != 255 || c1.r != 255 || c2.r != 255 || c0.g != 255 || c1.g != 255 ||
                       c2.g != 255 || c0.b != 255 || c1.b != 255 || c2.b != 255;
  const bool mod_a = c0.a != 255 || c1.a != 255 || c2.a != 255;
  Lerp u, w, ch[4];
  u.setup(tr.w, tr.wdx, tr.wdy, sx[0], sx[1], sx[2]);
  w.setup(tr.w, tr.wdx, tr.wdy, sy[0], sy[1], sy[2]);
  if (!uniform) {
    ch[0].setup(tr.w, tr.wdx, tr.wdy, c0.r, c1.r, c2.r);
    ch[1].setup(tr.w, tr.wdx, tr.wdy, c0.g, c1.g, c2.g);
    ch[2].setup(tr.w, tr.wdx, tr.wdy, c0.b, c1.b, c2.b);
    ch[3].setup(tr.w, tr.wdx, tr.wdy, c0.a, c1.a, c2.a);
  }
  const double k = tr.inv_area;
  const bool addv = blend == Blend::Add;
  for (int y = tr.y0; y < tr.y1; ++y) {
    int lo, hi;
    if (span(tr, lo, hi)) {
      std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride) + tr.x0;
      double nu = u.row + lo * u.dx, nv = w.row + lo * w.dx;
      double nm[4] = {};
      if (!uniform)
        for (int c = 0; c < 4; ++c) nm[c] = ch[c].row + lo * ch[c].dx;
      for (int x = lo; x <= hi; ++x) {
        const int tx = std::clamp(cut(nu, k), 0, tw - 1), ty = std::clamp(cut(nv, k), 0, th - 1);
        const std::uint32_t s = texel(img, tx, ty);
        int mr = c0.r, mg = c0.g, mb = c0.b, ma = c0.a;
        if (!uniform) {
          mr = cut(nm[0], k), mg = cut(nm[1], k), mb = cut(nm[2], k), ma = cut(nm[3], k);
          for (int c = 0; c < 4; ++c) nm[c] += ch[c].dx;
        }
        nu += u.dx, nv += w.dx;
        const SDL_Color mod{Uint8(mr), Uint8(mg), Uint8(mb), Uint8(ma)};
        row[x] = put_texel(row[x], s, mod, mod_rgb, mod_a, addv, t);
      }
    }
    next_row(tr);
    u.row += u.dy, w.row += w.dy;
    if (!uniform)
      for (Lerp& l : ch) l.row += l.dy;
  }
}

// Each byte of `s` added to `d`'s, held at 255.
inline std::uint32_t add_saturated(std::uint32_t d, std::uint32_t s) {
#ifdef __SSE2__
  const __m128i v = _mm_adds_epu8(_mm_cvtsi32_si128(int(d)), _mm_cvtsi32_si128(int(s)));
  return std::uint32_t(_mm_cvtsi128_si32(v));
#else
  std::uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= std::uint32_t(std::min(255u, ((d >> sh) & 0xff) + ((s >> sh) & 0xff))) << sh;
  return out;
#endif
}

// Where a stretch samples the source: the first destination pixel's centre mapped back, then a
// fixed step, 16 bits below the texel; samples before the first texel or past the last-but-one
// hold to the edge.
struct Stretch {
  i64 start;
  int step;
  int src;
};

Stretch stretch(int src, int dst) {
  const int step = int((i64(src) << 16) / dst);
  const i64 half = 1 << 15;
  const i64 x0 = ((i64(step) * half + 0x8000) >> 16) - half;
  return {x0, step, src};
}

constexpr int FRAC_BITS = 7;

// For destination pixel `i`: the two source texels and the weight of the second (0..128).
inline void linear_at(const Stretch& s, int i, int& a, int& b, int& f) {
  const i64 fp = s.start + i64(i) * s.step;
  if (fp < 0) {
    a = b = 0, f = 0;
    return;
  }
  const int idx = int(fp >> 16);
  if (idx > s.src - 2) {
    a = b = s.src - 1, f = 0;
    return;
  }
  a = idx, b = idx + 1, f = int((fp >> (16 - FRAC_BITS)) & ((1 << FRAC_BITS) - 1));
}

// Two channels at a time: 8 bits times a 7-bit weight stays inside each 16-bit lane.
inline std::uint32_t mix(std::uint32_t p, std::uint32_t q, std::uint32_t f) {
  const std::uint32_t g = (1u << FRAC_BITS) - f;
  const std::uint32_t lo = (((p & 0xff00ff) * g + (q & 0xff00ff) * f) >> FRAC_BITS) & 0xff00ff;
  const std::uint32_t hi =
      ((((p >> 8) & 0xff00ff) * g + ((q >> 8) & 0xff00ff) * f) >> FRAC_BITS) & 0xff00ff;
  return lo | (hi << 8);
}

void fill_rect(const RasterTarget& t, float fx, float fy, float fw, float fh, SDL_Color c);

// Stretches of at least this many pixels are kept from one frame to the next.
constexpr std::size_t KEEP_STRETCH_PX = 256 * 1024;

// What a kept stretch was made from: the image and its version, the source and destination
// sizes, the part of the destination on screen, the mirroring.
struct StretchKey {
  std::uint64_t id = 0;
  std::uint64_t version = 0;
  std::array<int, 11> geometry{};
  bool operator==(const StretchKey&) const = default;
};

struct KeptStretch {
  StretchKey key;
  std::vector<std::uint32_t> texels;
};

// The source columns of one destination column of a stretch and how far between them it lies.
struct StretchCol {
  int a, b, f;
};

}  // namespace

struct RasterScratch::Buffers {
  std::vector<StretchCol> cols;
  std::vector<std::uint32_t> extra;   // a row past the image: the clear one or a white one
  std::vector<std::uint32_t> line;    // a row copied out of `extra` while another is read
  std::vector<std::uint32_t> light;   // a glow's texels, modulated and weighted by their alpha
  std::vector<std::uint32_t> texels;  // one destination row of a stretch
  KeptStretch kept;
};

RasterScratch::RasterScratch() : _buffers(std::make_unique<Buffers>()) {}
RasterScratch::~RasterScratch() = default;

namespace {

// The rectangle path for a textured quad: texels `sx, sy, sw, sh` (negative sizes mirror) onto
// the pixels `dx, dy, dw, dh`.
void copy_rect(const RasterTarget& t, RasterScratch::Buffers& scratch, const RasterImage& img,
               int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, SDL_Color mod,
               Blend blend) {
  const bool flip_x = sw < 0, flip_y = sh < 0;
  if (flip_x) sw = -sw, sx -= sw;
  if (flip_y) sh = -sh, sy -= sh;
  const int tw = img.width, th = img.height + Texture::EXTRA_ROWS;
  // The source is cut to the texture first.
  const int sx0 = std::max(sx, 0), sy0 = std::max(sy, 0);
  const int sx1 = std::min(sx + sw, tw), sy1 = std::min(sy + sh, th);
  if (sx1 <= sx0 || sy1 <= sy0 || dw <= 0 || dh <= 0) return;
  sx = sx0, sy = sy0, sw = sx1 - sx0, sh = sy1 - sy0;
  // Clear texels change nothing, blended over or added: a picture still being read costs nothing.
  if (img.blank && sy + sh <= img.height) return;
  const int x0 = std::max(dx, 0), x1 = std::min(dx + dw, t.width);
  const int y0 = std::max(dy, 0), y1 = std::min(dy + dh, t.height);
  if (x0 >= x1 || y0 >= y1) return;
  const bool mod_rgb = mod.r != 255 || mod.g != 255 || mod.b != 255, mod_a = mod.a != 255;
  const bool addv = blend == Blend::Add;
  // A few texels of one colour stretched over an area (a tinted white square: a screen's dimming,
  // a plain backing) come out as that colour everywhere, which the fill puts down many times
  // faster than filtering would, with the same arithmetic per pixel.
  if (!addv && i64(sw) * sh <= 64) {
    const std::uint32_t first = texel(img, sx, sy);
    bool uniform = true;
    for (int r = sy; r < sy + sh && uniform; ++r)
      for (int k = sx; k < sx + sw && uniform; ++k) uniform = texel(img, k, r) == first;
    if (uniform) {
      auto ch = [](std::uint32_t v, int shift, std::uint8_t m) {
        return std::uint8_t(int((v >> shift) & 0xff) * m / 255);
      };
      const SDL_Color c{ch(first, 0, mod.r), ch(first, 8, mod.g), ch(first, 16, mod.b),
                        ch(first, 24, mod.a)};
      if (c.a > 0) fill_rect(t, float(dx), float(dy), float(dw), float(dh), c);
      return;
    }
  }
  const bool same = sw == dw && sh == dh;
  const bool linear = img.smooth && !same;
  const Stretch hx = stretch(sw, dw), hy = stretch(sh, dh);
  const int inc_x = int((i64(sw) << 16) / dw), inc_y = int((i64(sh) << 16) / dh);
  // The source columns of every destination column, worked out once.
  std::vector<StretchCol>& cols = scratch.cols;
  cols.resize(std::size_t(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    int i = x - dx;
    if (flip_x) i = dw - 1 - i;
    StretchCol& c = cols[std::size_t(x - x0)];
    if (linear)
      linear_at(hx, i, c.a, c.b, c.f);
    else
      c.a = c.b = same ? i : int((i64(i) * inc_x + inc_x / 2) >> 16), c.f = 0;
    c.a += sx, c.b += sx;
  }
  // Rows past the image are the clear row and the white ones.
  std::vector<std::uint32_t>& extra = scratch.extra;
  auto row_of = [&](int r) -> const std::uint32_t* {
    if (r < img.height) return img.pixels + std::size_t(r) * std::size_t(tw);
    extra.assign(std::size_t(tw), r == img.height ? 0u : 0xffffffffu);
    return extra.data();
  };
  std::vector<std::uint32_t>& line = scratch.line;
  line.resize(std::size_t(tw));
  if (linear && addv) {
    // Light (glows): the texels are modulated and multiplied by their alpha once, then
    // stretched and added. A glow's colour is the same across its image, so mixing after the
    // alpha gives what mixing before it did.
    std::vector<std::uint32_t>& pm = scratch.light;
    pm.resize(std::size_t(sw) * std::size_t(sh));
    for (int r = 0; r < sh; ++r) {
      const std::uint32_t* src = row_of(sy + r);
      for (int k = 0; k < sw; ++k)
        pm[std::size_t(r * sw + k)] = light(src[sx + k], mod, mod_rgb, mod_a, t.swap_rb);
    }
    for (int y = y0; y < y1; ++y) {
      int j = y - dy;
      if (flip_y) j = dh - 1 - j;
      std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride);
      int ya, yb, fy;
      linear_at(hy, j, ya, yb, fy);
      const std::uint32_t* top = pm.data() + std::size_t(ya) * std::size_t(sw);
      const std::uint32_t* bot = pm.data() + std::size_t(yb) * std::size_t(sw);
      const std::uint32_t wy = std::uint32_t(fy);
      int last = -1;
      std::uint32_t p = 0, q = 0;
      for (int x = x0; x < x1; ++x) {
        const StretchCol& c = cols[std::size_t(x - x0)];
        if (c.a != last) {
          const int ca = c.a - sx, cb = c.b - sx;
          p = top[ca], q = top[cb], last = c.a;
          if (wy) p = mix(p, bot[ca], wy), q = mix(q, bot[cb], wy);
        }
        if (p | q) row[x] = add_saturated(row[x], mix(p, q, std::uint32_t(c.f)));
      }
    }
    return;
  }
  // The texels of destination row y, from x0 to x1.
  auto sample_row = [&](int y, std::uint32_t* out) {
    int j = y - dy;
    if (flip_y) j = dh - 1 - j;
    int ya = 0, yb = 0, fy = 0;
    if (linear)
      linear_at(hy, j, ya, yb, fy);
    else
      ya = yb = same ? j : int((i64(j) * inc_y + inc_y / 2) >> 16);
    const std::uint32_t* top = row_of(sy + ya);
    const std::uint32_t* bot = top;
    if (linear && fy) {
      if (top == extra.data()) {
        line.assign(top, top + tw);
        top = line.data();
      }
      bot = row_of(sy + yb);
    }
    const std::uint32_t wy = std::uint32_t(fy);
    // A stretched-up image samples each pair of source columns for several pixels in a row: the
    // pair, mixed down the column, is kept from one pixel to the next.
    int last = -1;
    std::uint32_t p = 0, q = 0;
    for (int x = x0; x < x1; ++x) {
      const StretchCol& c = cols[std::size_t(x - x0)];
      std::uint32_t v = top[c.a];
      if (linear) {
        if (c.a != last) {
          p = top[c.a], q = top[c.b], last = c.a;
          if (wy) p = mix(p, bot[c.a], wy), q = mix(q, bot[c.b], wy);
        }
        v = mix(p, q, std::uint32_t(c.f));
      }
      out[x - x0] = v;
    }
  };
  const std::size_t n = std::size_t(x1 - x0);
  // A large stretched picture (a screen's backdrop) is stretched once and kept while it is drawn
  // the same way: the frames after its first only lay the kept texels down.
  const std::uint32_t* kept = nullptr;
  if (linear && img.id != 0 && n * std::size_t(y1 - y0) >= KEEP_STRETCH_PX) {
    const StretchKey key{img.id,
                         img.version,
                         {sx, sy, sw, sh, dw, dh, x0 - dx, x1 - dx, y0 - dy, y1 - dy,
                          int(flip_x) + 2 * int(flip_y)}};
    KeptStretch& cache = scratch.kept;
    if (!(cache.key == key) || cache.texels.empty()) {
      cache.key = key;
      cache.texels.resize(n * std::size_t(y1 - y0));
      for (int y = y0; y < y1; ++y) sample_row(y, cache.texels.data() + std::size_t(y - y0) * n);
    }
    kept = cache.texels.data();
  }
  std::vector<std::uint32_t>& texels = scratch.texels;
  if (!kept) texels.resize(n);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride);
    const std::uint32_t* src = kept ? kept + std::size_t(y - y0) * n : texels.data();
    if (!kept) sample_row(y, texels.data());
    for (int x = x0; x < x1; ++x)
      row[x] = put_texel(row[x], src[x - x0], mod, mod_rgb, mod_a, addv, t);
  }
}

// The rectangle path for a plain quad: a fill blended over, whatever the batch's blend.
void fill_rect(const RasterTarget& t, float fx, float fy, float fw, float fh, SDL_Color c) {
  const int dx = int(fx), dy = int(fy), dw = std::max(int(fw), 1), dh = std::max(int(fh), 1);
  const int x0 = std::max(dx, 0), x1 = std::min(dx + dw, t.width);
  const int y0 = std::max(dy, 0), y1 = std::min(dy + dh, t.height);
  if (x0 >= x1 || y0 >= y1) return;
  const Rgb s = order(c.r * c.a / 255, c.g * c.a / 255, c.b * c.a / 255, t.swap_rb);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride);
    if (c.a == 255 && t.opaque)
      fill(row + x0, x1 - x0, pack(s.c0, s.c1, s.c2, 255));
    else
      for (int x = x0; x < x1; ++x) row[x] = over_premul(row[x], s, c.a, t.opaque);
  }
}

// Whether triangles `prev` and `k` make an upright rectangle SDL would draw as one: they share
// two corners, and the corner farthest up and left (A), the one farthest down and right (B) and
// each triangle's third corner line up on the axes. `a` and `b` get A and B.
bool upright_quad(const SDL_Vertex* v, const int prev[3], const int k[3], int& a, int& b, int& c,
                  int& c2) {
  int shared = 0;
  for (int j = 0; j < 3; ++j)
    if (prev[j] == k[0] || prev[j] == k[1] || prev[j] == k[2]) ++shared;
  if (shared != 2) return false;
  auto x = [&](int i) { return v[i].position.x; };
  auto y = [&](int i) { return v[i].position.y; };
  const int k0 = k[0], k1 = k[1], k2 = k[2];
  if (x(k0) <= x(k1) && y(k0) <= y(k1))
    a = x(k0) <= x(k2) && y(k0) <= y(k2) ? k0 : k2;
  else
    a = x(k1) <= x(k2) && y(k1) <= y(k2) ? k1 : k2;
  if (x(k0) >= x(k1) && y(k0) >= y(k1))
    b = x(k0) >= x(k2) && y(k0) >= y(k2) ? k0 : k2;
  else
    b = x(k1) >= x(k2) && y(k1) >= y(k2) ? k1 : k2;
  c = k0 != a && k0 != b ? k0 : k1 != a && k1 != b ? k1 : k2;
  c2 = prev[0] != a && prev[0] != b ? prev[0] : prev[1] != a && prev[1] != b ? prev[1] : prev[2];
  auto square = [&](int q) {
    return (x(a) == x(q) && y(b) == y(q)) || (y(a) == y(q) && x(b) == x(q));
  };
  return square(c) && square(c2);
}

void triangle(const RasterTarget& t, const SDL_Vertex* verts, const int k[3],
              const RasterImage* image, Blend blend) {
  const SDL_Vertex* v[3] = {verts + k[0], verts + k[1], verts + k[2]};
  Pt p[3];
  for (int i = 0; i < 3; ++i)
    p[i] = {to_pixel(v[i]->position.x) * 2, to_pixel(v[i]->position.y) * 2};
  if (image)
    textured_triangle(t, v, p, *image, blend);
  else
    plain_triangle(t, v, p, blend);
}

}  // namespace

void raster_clear(const RasterTarget& t, Rgba8 c) {
  const Rgb s = order(c.r, c.g, c.b, t.swap_rb);
  const std::uint32_t px = pack(s.c0, s.c1, s.c2, c.a);
  for (int y = 0; y < t.height; ++y) {
    std::uint32_t* row = t.pixels + std::size_t(y) * std::size_t(t.stride);
    fill(row, t.width, px);
  }
}

void raster_triangles(const RasterTarget& t, const SDL_Vertex* verts, const int* indices, int count,
                      const RasterImage* image, Blend blend, RasterScratch& scratch) {
  // Triangles are taken in pairs, as SDL does: a pair that makes a rectangle goes the rectangle
  // path, otherwise the first goes alone and the second waits for its partner.
  int prev[3] = {-1, -1, -1};
  for (int i = 0; i + 2 < count; i += 3) {
    const int k[3] = {indices[i], indices[i + 1], indices[i + 2]};
    if (prev[0] < 0) {
      std::copy(k, k + 3, prev);
      continue;
    }
    int a = 0, b = 0, c = 0, c2 = 0;
    bool quad = upright_quad(verts, prev, k, a, b, c, c2);
    // The corners are named only for a pair that shares an edge: read their colours after that.
    if (quad) {
      const SDL_Color col = verts[a].color;
      quad = same_color(col, verts[b].color) && same_color(col, verts[c].color) &&
             same_color(col, verts[c2].color);
    }
    if (quad && image)
      for (int q : {a, b, c, c2})
        quad = quad && verts[q].tex_coord.x >= 0.0f && verts[q].tex_coord.x <= 1.0f;
    if (!quad) {
      triangle(t, verts, prev, image, blend);
      std::copy(k, k + 3, prev);
      continue;
    }
    prev[0] = -1;
    const SDL_FPoint pa = verts[a].position, pb = verts[b].position;
    const float w = pb.x - pa.x, h = pb.y - pa.y;
    const SDL_Color tint = verts[k[0]].color;
    if (image) {
      const float tw = float(image->width), th = float(image->height + Texture::EXTRA_ROWS);
      const SDL_FPoint ua = verts[a].tex_coord, ub = verts[b].tex_coord;
      const int sx = int(ua.x * tw), sy = int(ua.y * th);
      const int sw = int(ub.x * tw - float(sx)), sh = int(ub.y * th - float(sy));
      if (sw != 0 && sh != 0)
        copy_rect(t, scratch.buffers(), *image, sx, sy, sw, sh, int(pa.x), int(pa.y), int(w),
                  int(h), tint, blend);
    } else if (w != 0.0f && h != 0.0f) {
      fill_rect(t, pa.x, pa.y, w, h, tint);
    }
  }
  if (prev[0] >= 0) triangle(t, verts, prev, image, blend);
}

}  // namespace eng
