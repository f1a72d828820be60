// Draws a few frames of the game's emitters (snow, a delivery burst, rising embers, a spray behind
// a moving sled) as the engine will, untextured turned squares, into particles_sample.png beside
// the test binaries, to be looked at.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/particles/particle_emitter.h"

using namespace eng;

namespace {

// Paints emitter particles on the CPU into a float RGB picture and writes it out as a PNG. The
// test steps the emitters at 1/60 s, hands their particles with a transform to draw(), which turns
// them into blended squares, and then calls save(). Colours stay float until save(), so
// overlapping squares blend without 8-bit rounding. Squares are blended over what is already
// there, so call order decides what lies on top. The checks cover particle counts and the saving;
// the look itself is judged by eye.
struct Picture {
  int w, h;
  std::vector<float> rgb;
  Picture(int width, int height) : w(width), h(height), rgb(size_t(width) * size_t(height) * 3) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float k = float(y) / float(h);
        float* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        p[0] = 0.10f + 0.15f * k, p[1] = 0.16f + 0.2f * k, p[2] = 0.35f + 0.25f * k;
      }
    }
  }
  // A turned square, tested per pixel against its own frame.
  void square(float cx, float cy, float side, float angle, ParticleColor c, float ox, float oy) {
    cx += ox, cy += oy;
    // Half the diagonal is half * 1.4142, so 1.42 gives a box that holds the square at any angle.
    // Clamping the loops to the picture keeps writes inside rgb, and a square wholly outside draws
    // nothing.
    const float half = side / 2, reach = half * 1.42f;
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int y = std::max(0, int(cy - reach)); y <= std::min(h - 1, int(cy + reach)); ++y) {
      for (int x = std::max(0, int(cx - reach)); x <= std::min(w - 1, int(cx + reach)); ++x) {
        float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
        // Turns the pixel centre back by the angle, so the test becomes a plain comparison with
        // half on both axes.
        float u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
        if (std::abs(u) > half || std::abs(v) > half) continue;
        float* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        p[0] = c.r * c.a + p[0] * (1 - c.a);
        p[1] = c.g * c.a + p[1] * (1 - c.a);
        p[2] = c.b * c.a + p[2] * (1 - c.a);
      }
    }
  }
  void draw(const ParticleEmitter& e, const EmitterTransform& at) {
    for (const Particle& p : e.particles()) {
      // Local particles are stored relative to the emitter and need its turn and position applied.
      // The others already hold world positions, so applying the transform would move them twice.
      if (e.local_coords()) {
        const float cs = std::cos(at.rotation), sn = std::sin(at.rotation);
        square(at.x + p.x * cs - p.y * sn, at.y + p.x * sn + p.y * cs, p.size,
               p.rotation + at.rotation, p.color, 0, 0);
      } else {
        square(p.x, p.y, p.size, p.rotation, p.color, 0, 0);
      }
    }
  }
  bool save(const char* path) const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    for (int y = 0; y < h; ++y) {
      // Rows start at multiples of pitch, which may be larger than w * 3 because SDL can pad them.
      auto* row = static_cast<uint8_t*>(s->pixels) + ptrdiff_t(y) * s->pitch;
      for (int x = 0; x < w * 3; ++x) {
        // Clamped before scaling, as a value above 1 would not fit in a byte. 0.5 becomes 127.5
        // and rounds to 128.
        row[x] = uint8_t(std::lround(
            std::clamp(rgb[size_t(y) * size_t(w) * 3 + size_t(x)], 0.0f, 1.0f) * 255.0f));
      }
    }
    bool ok = IMG_SavePNG(s, path) == 0;
    SDL_FreeSurface(s);
    return ok;
  }
};

// Splits each 0xRRGGBB value into opaque float channels: 0xffd84a gives 255, 216, 74, or about 1,
// 0.85, 0.29.
ColorRamp ramp(std::initializer_list<uint32_t> hex) {
  std::vector<ParticleColor> cs;
  for (uint32_t h : hex) {
    cs.push_back(
        {float((h >> 16) & 255) / 255, float((h >> 8) & 255) / 255, float(h & 255) / 255, 1});
  }
  return ColorRamp::even(cs);
}

EmitterConfig burst(int n, float speed, float grav, float size, ColorRamp colors) {
  EmitterConfig c;
  c.amount = n;
  c.lifetime = 0.9;
  c.explosiveness = 0.95f;
  c.one_shot = true;
  c.dir_x = 0, c.dir_y = -1, c.spread_deg = 180;
  // Slowest and smallest are fractions of the arguments: speed 320 gives 128 to 320, size 7 gives
  // 3.5 to 7.
  c.speed_min = 0.4f * speed, c.speed_max = speed;
  c.gravity_y = grav;
  c.size_min = 0.5f * size, c.size_max = size;
  c.spin_min_deg = -400, c.spin_max_deg = 400;
  c.ramp = std::move(colors);
  c.ramp_mode = RampMode::RANDOM_PICK;
  return c;
}

}  // namespace

TEST(ParticleRender, SampleEffectsLookRight) {
  Picture pic(1280, 720);

  EmitterConfig snow;
  // The prerun equals the lifetime, because flakes gets just one 1/60 s step before all 70 are
  // expected.
  snow.amount = 70, snow.lifetime = 6, snow.prerun = 6;
  // The band spans x from -700 to 2100, far wider than the picture, and lies above its top edge,
  // leaving room for the sideways drift.
  snow.area_cx = 700, snow.area_cy = -20, snow.area_half_w = 1400, snow.area_half_h = 10;
  snow.dir_x = -0.3f, snow.dir_y = 1, snow.spread_deg = 20;
  snow.speed_min = 50, snow.speed_max = 110, snow.gravity_y = 8;
  snow.size_min = 2, snow.size_max = 5;
  snow.color = {1, 1, 1, 0.85f};
  ParticleEmitter flakes(snow, 21);
  flakes.update(1.0 / 60);

  ParticleEmitter deliver(
      burst(34, 320, 300, 7, ramp({0xffd84a, 0xe8384f, 0x2fb36b, 0x3b82f6, 0xffffff})), 22);
  ParticleEmitter embers(burst(22, 200, -60, 9, ramp({0xff5a3c, 0xfbbf24, 0x444444})), 23);
  ParticleEmitter finish(
      burst(60, 480, 300, 7, ramp({0xffd84a, 0xe8384f, 0x2fb36b, 0x3b82f6, 0xffffff})), 24);
  // 21 steps make 0.35 s, well within the bursts' 0.9 s lifetime, so they are caught in flight and
  // deliver still has its 34 particles.
  for (int i = 0; i < 21; ++i) {
    deliver.update(1.0 / 60, {250, 300});
    embers.update(1.0 / 60, {560, 320});
    finish.update(1.0 / 60, {1050, 330});
  }

  EmitterConfig spray;
  spray.amount = 40, spray.lifetime = 0.55;
  spray.dir_x = -1, spray.dir_y = 0, spray.spread_deg = 35;
  spray.speed_min = 60, spray.speed_max = 300, spray.gravity_y = 160;
  spray.size_min = 3, spray.size_max = 7;
  spray.color = {1, 1, 1, 0.9f};
  spray.ramp = ColorRamp::even({{1, 1, 1, 0.95f}, {1, 1, 1, 0}});
  spray.local_coords = false;
  ParticleEmitter trail(spray, 25);
  EmitterTransform sled{};
  // One second of travel, longer than the spray's 0.55 s lifetime. The sled goes from x 200 to
  // 908, and its last place is kept for drawing.
  for (int i = 0; i < 60; ++i) {
    sled = {200 + 12.0f * float(i), 600 + 30 * std::sin(float(i) * 0.08f)};
    trail.update(1.0 / 60, sled);
  }

  // Each emitter is drawn with the transform of its last update; another one would shift any
  // emitter with local coordinates.
  pic.draw(flakes, {});
  pic.draw(deliver, {250, 300});
  pic.draw(embers, {560, 320});
  pic.draw(finish, {1050, 330});
  pic.draw(trail, sled);
  pic.square(sled.x, sled.y - 10, 30, 0, {0.9f, 0.2f, 0.25f, 1}, 0, 0);  // the sled, for scale

  EXPECT_EQ(flakes.particles().size(), 70u);
  EXPECT_EQ(deliver.particles().size(), 34u);
  EXPECT_FALSE(trail.particles().empty());
  EXPECT_TRUE(pic.save(TAVRO_BIN_DIR "/particles_sample.png")) << SDL_GetError();
}
