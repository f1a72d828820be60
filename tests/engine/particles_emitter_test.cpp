// CPU particle emitters: counts, one-shot bursts, pre-run, world space, ranges and colour ramps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/particles/particle_emitter.h"

using namespace eng;

namespace {

// Steps particle emitters by hand and checks their counts, positions and colours. A test builds an
// emitter from a config and a seed, calls update with a frame time and, where it matters, the
// emitter's place, then reads particles() and released(). The snow and burst configs serve several
// tests, while the others change a few fields of a default config and lean on its remaining
// values. The seeds are fixed, so the random draws are the same on each run.
constexpr double STEP = 1.0 / 60.0;

// The falling snow of a race, which fills the screen from its first frame.
EmitterConfig snow() {
  EmitterConfig c;
  c.amount = 70;
  c.lifetime = 6.0;
  // As long as a lifetime, so that every slot has had its release before the first frame is shown.
  c.prerun = 6.0;
  c.area_cx = 700;
  c.area_cy = -20;
  c.area_half_w = 1400;
  // The area is given by its centre and half sizes: here y runs from -30 to -10, just above the
  // top of the screen, and x from -700 to 2100.
  c.area_half_h = 10;
  c.dir_x = -0.3f;
  c.dir_y = 1;
  c.spread_deg = 20;
  c.speed_min = 50;
  c.speed_max = 110;
  c.gravity_y = 8;
  c.size_min = 2;
  c.size_max = 5;
  c.color = {1, 1, 1, 0.85f};
  return c;
}

// A delivery burst: everything out within the first 5% of a 0.9 s life.
EmitterConfig burst(int n) {
  EmitterConfig c;
  c.amount = n;
  c.lifetime = 0.9;
  c.explosiveness = 0.95f;
  c.one_shot = true;
  c.dir_x = 0;
  c.dir_y = -1;
  // The spread is taken to either side of the direction, so 180 covers the full circle.
  c.spread_deg = 180;
  c.speed_min = 128;
  c.speed_max = 320;
  c.gravity_y = 300;
  c.size_min = 3.5f;
  c.size_max = 7;
  c.spin_min_deg = -400;
  c.spin_max_deg = 400;
  c.ramp = ColorRamp::even({{1, 0.85f, 0.29f, 1}, {0.91f, 0.22f, 0.31f, 1}, {1, 1, 1, 1}});
  c.ramp_mode = RampMode::RANDOM_PICK;
  return c;
}

bool near(const ParticleColor& a, const ParticleColor& b, float eps = 1e-4f) {
  return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps &&
         std::abs(a.a - b.a) < eps;
}

}  // namespace

TEST(ParticleEmitter, ContinuousEmitterKeepsAmountAliveForTheirLifetime) {
  EmitterConfig c;
  c.amount = 20;
  c.lifetime = 1.0;
  c.speed_min = c.speed_max = 10;
  ParticleEmitter e(c, 7);
  size_t most = 0;
  for (int i = 0; i < 5 * 60; ++i) {
    e.update(STEP);
    most = std::max(most, e.particles().size());
    // A particle whose time is up must be gone by the end of the same update, never handed out at
    // its full age.
    for (const Particle& p : e.particles()) ASSERT_LT(p.age, 1.0f);
  }
  EXPECT_EQ(most, 20u);
  EXPECT_EQ(e.particles().size(), 20u) << "in full swing every slot is out";
  // Twenty slots over five lifetimes make 100. The one either way allows for a release that falls
  // right on the last frame's edge.
  EXPECT_NEAR(double(e.released()), 5 * 20, 1) << "each slot is released once per lifetime";
  // A big frame does not break the count either.
  e.update(2.5);
  EXPECT_EQ(e.particles().size(), 20u);
}

TEST(ParticleEmitter, OneShotReleasesExactlyAmountThenStops) {
  // The frames are a normal one, a third of the life, and one longer than the whole burst, which
  // is over after 0.045 + 0.9 = 0.945 s.
  for (double frame : {STEP, 0.3, 2.0}) {
    ParticleEmitter e(burst(26), 3);
    size_t most = 0;
    for (double t = 0; t < 3.0; t += frame) {
      e.update(frame);
      most = std::max(most, e.particles().size());
    }
    EXPECT_EQ(e.released(), 26u) << "frame " << frame;
    EXPECT_FALSE(e.emitting());
    EXPECT_TRUE(e.particles().empty());
    EXPECT_TRUE(e.finished());
    // Only checked for short frames: in a frame of 2 s all 26 are released and die within one
    // update, so particles() never shows them.
    if (frame == STEP) {
      EXPECT_EQ(most, 26u);
    }
  }
  // All of them are out within 5% of the lifetime.
  ParticleEmitter e(burst(26), 3);
  // An explosiveness of 0.95 leaves 5% of the 0.9 s life, which is 0.045 s, for all the releases.
  e.update(0.9 * 0.05);
  EXPECT_EQ(e.released(), 26u);
  EXPECT_FALSE(e.finished()) << "released but still alive";
  // Turning a finished one-shot on again fires another burst.
  e.update(1.0);
  ASSERT_TRUE(e.finished());
  e.set_emitting(true);
  e.update(0.1);
  // The count carries on over bursts: 26 and another 26.
  EXPECT_EQ(e.released(), 52u);
}

TEST(ParticleEmitter, PrerunFillsTheScreenOnTheFirstFrame) {
  ParticleEmitter warm(snow(), 11);
  // No time passes in this update, so whatever is out comes from the pre-run alone.
  warm.update(0);
  EmitterConfig cold_cfg = snow();
  cold_cfg.prerun = 0;
  ParticleEmitter cold(cold_cfg, 11);
  cold.update(0);
  EXPECT_EQ(warm.particles().size(), 70u);
  EXPECT_LE(cold.particles().size(), 1u);
  // y grows downwards, so the lowest flake has the largest y, and each start value is one that any
  // particle replaces.
  float lowest = -1e9f, highest = 1e9f;
  for (const Particle& p : warm.particles()) {
    lowest = std::max(lowest, p.y);
    highest = std::min(highest, p.y);
  }
  // Even the slowest flake on the widest slant gets there: 50 * 0.80 * 6 is 240, gravity adds 8 *
  // 36 / 2 = 144, and it starts no higher than -30, so it ends near 350.
  EXPECT_GT(lowest, 300) << "old flakes have fallen far";
  EXPECT_LT(highest, 50) << "new ones are near the top";
  // Restart runs the pre-run again.
  warm.update(1.0);
  warm.restart();
  warm.update(0);
  EXPECT_EQ(warm.particles().size(), 70u);
}

TEST(ParticleEmitter, WorldSpaceParticlesStayWhereTheyWereReleased) {
  EmitterConfig c;
  c.amount = 10;
  c.lifetime = 2.0;
  c.explosiveness = 1;
  c.local_coords = false;
  ParticleEmitter world(c, 5);
  // With an explosiveness of 1 all ten are released at once at the first place. The checks below
  // also need the default config to give them no speed or gravity.
  world.update(0.01, {1000, 200});
  ASSERT_EQ(world.particles().size(), 10u);
  world.update(0.01, {2000, 200});
  for (const Particle& p : world.particles()) {
    EXPECT_NEAR(p.x, 1000, 1e-3);
    EXPECT_NEAR(p.y, 200, 1e-3);
  }
  // In local space the same particles ride along: their positions stay in the emitter's frame.
  c.local_coords = true;
  ParticleEmitter local(c, 5);
  local.update(0.01, {1000, 200});
  local.update(0.01, {2000, 200});
  for (const Particle& p : local.particles()) EXPECT_NEAR(p.x, 0, 1e-3);

  // A turned emitter throws world-space particles along its turned direction.
  EmitterConfig spray;
  spray.amount = 8;
  spray.lifetime = 1;
  spray.explosiveness = 1;
  spray.local_coords = false;
  spray.spread_deg = 0;
  spray.speed_min = spray.speed_max = 100;
  ParticleEmitter turned(spray, 5);
  turned.update(0.1, {0, 0, std::numbers::pi_v<float> / 2});
  for (const Particle& p : turned.particles()) {
    // A quarter turn carries the default direction, +x, round to +y, and 100 units a second for
    // 0.1 s makes 10.
    EXPECT_NEAR(p.x, 0, 1e-2);
    EXPECT_NEAR(p.y, 10, 1e-2);
  }
}

TEST(ParticleEmitter, MovingEmitterLeavesATrailNotAClump) {
  EmitterConfig c;
  c.amount = 60;
  c.lifetime = 1.0;
  c.local_coords = false;
  ParticleEmitter e(c, 9);
  // This short update gives the emitter a starting place, from which the long frame's movement can
  // be measured.
  e.update(STEP, {0, 0});
  e.update(0.5, {500, 0});  // thirty releases during one long frame
  std::vector<float> xs;
  for (const Particle& p : e.particles()) xs.push_back(p.x);
  ASSERT_GT(xs.size(), 25u);
  auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
  // Each release is placed where the emitter was at that moment: 30 of them over 500 units lie
  // about 17 apart. Without that, they would all sit at one end.
  EXPECT_LT(*lo, 50);
  EXPECT_GT(*hi, 450);
}

TEST(ParticleEmitter, ReleasesStayWithinTheirRanges) {
  EmitterConfig c = snow();
  c.prerun = 0;
  c.explosiveness = 1;
  c.size_min = 2;
  c.size_max = 5;
  c.spin_min_deg = -90;
  c.spin_max_deg = 90;
  ParticleEmitter e(c, 13);
  const double dt = 1e-4;  // barely moved: positions are the release points
  e.update(dt);
  ASSERT_EQ(e.particles().size(), 70u);
  const float base = std::atan2(1.0f, -0.3f);
  const float spread = 20 * std::numbers::pi_v<float> / 180;
  float xmin = 1e9f, xmax = -1e9f;
  for (const Particle& p : e.particles()) {
    EXPECT_GE(p.x, 700 - 1400 - 0.1f);
    EXPECT_LE(p.x, 700 + 1400 + 0.1f);
    EXPECT_GE(p.y, -30 - 0.1f);
    EXPECT_LE(p.y, -10 + 0.1f);
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    const float speed = std::hypot(p.vx, p.vy);
    // The direction (-0.3, 1) is longer than 1, so it has to be normalised for the speed to stay
    // within its limits.
    EXPECT_GE(speed, 50 - 0.01f);
    EXPECT_LE(speed, 110 + 0.01f);
    // The angles run from about 87 to 127 degrees, well away from the jump at 180, so a plain
    // difference will do.
    EXPECT_LE(std::abs(std::atan2(p.vy, p.vx) - base), spread + 1e-3f);
    EXPECT_GE(p.size, 2);
    EXPECT_LE(p.size, 5);
    // Spin is set in degrees but kept in radians, so 90 becomes half of pi.
    EXPECT_LE(std::abs(p.spin), std::numbers::pi_v<float> / 2 + 1e-4f);
    EXPECT_TRUE(near(p.color, {1, 1, 1, 0.85f}));
  }
  EXPECT_GT(xmax - xmin, 1400) << "the area is used across its width";
}

TEST(ParticleEmitter, SameSeedSameParticles) {
  ParticleEmitter a(burst(26), 42), b(burst(26), 42), c(burst(26), 43);
  for (int i = 0; i < 20; ++i) {
    a.update(STEP);
    b.update(STEP);
    c.update(STEP);
  }
  ASSERT_EQ(a.particles().size(), b.particles().size());
  bool differs = false;
  // After 20 steps, about 0.33 s, each burst is fully out and nothing has died, so all three lists
  // hold 26 and one index fits them all.
  for (size_t i = 0; i < a.particles().size(); ++i) {
    // Compared exactly: the same seed and the same steps leave no room for rounding to differ.
    EXPECT_EQ(a.particles()[i].x, b.particles()[i].x);
    EXPECT_EQ(a.particles()[i].rotation, b.particles()[i].rotation);
    differs |= a.particles()[i].x != c.particles()[i].x;
  }
  EXPECT_TRUE(differs);
}

TEST(ParticleEmitter, EmittingOffStopsReleasesButNotTheLiving) {
  EmitterConfig c;
  c.amount = 10;
  c.lifetime = 1;
  ParticleEmitter e(c, 1);
  for (int i = 0; i < 90; ++i) e.update(STEP);
  e.set_emitting(false);
  const uint64_t released = e.released();
  e.update(0.5);
  // After 1.5 s all ten slots are in use, so half a lifetime later the younger particles are still
  // alive. The next update brings it to 1.1 s, by which time the last has died.
  EXPECT_EQ(e.released(), released);
  EXPECT_FALSE(e.particles().empty());
  e.update(0.6);
  EXPECT_TRUE(e.particles().empty());
  EXPECT_FALSE(e.finished()) << "only a one-shot finishes";
  e.set_emitting(true);
  e.update(0.5);
  EXPECT_GT(e.released(), released);
}

TEST(ColorRamp, EndPointsAndBlends) {
  const ParticleColor red{1, 0, 0, 1}, blue{0, 0, 1, 0};
  ColorRamp two = ColorRamp::even({red, blue});
  EXPECT_TRUE(near(two.at(0), red));
  EXPECT_TRUE(near(two.at(1), blue));
  EXPECT_TRUE(near(two.at(0.25f), {0.75f, 0, 0.25f, 0.75f}));
  // Places outside 0 to 1 take the nearest end, and one that is not a number takes the first stop.
  EXPECT_TRUE(near(two.at(-3), red));
  EXPECT_TRUE(near(two.at(7), blue));
  EXPECT_TRUE(near(two.at(std::nanf("")), red));
  EXPECT_TRUE(near(ColorRamp::even({blue}).at(0.6f), blue)) << "one colour is the whole ramp";
  EXPECT_TRUE(near(ColorRamp().at(0.5f), {1, 1, 1, 1}));
  ColorRamp three = ColorRamp::even({red, {0, 1, 0, 1}, blue});
  EXPECT_FLOAT_EQ(three.stops()[1].at, 0.5f);
  ColorRamp unsorted({{1, blue}, {0, red}});
  // Stops may be given in any order; they are sorted by place before use.
  EXPECT_TRUE(near(unsorted.at(0), red));
}

TEST(ParticleEmitter, ColourOverLifeRunsFromFirstToLastStop) {
  EmitterConfig c;
  c.amount = 1;
  c.lifetime = 1;
  c.one_shot = true;
  c.color = {1, 1, 1, 0.9f};
  c.ramp = ColorRamp::even({{1, 1, 1, 0.95f}, {1, 1, 1, 0}});
  ParticleEmitter e(c, 1);
  e.update(1e-4);
  ASSERT_EQ(e.particles().size(), 1u);
  // The ramp multiplies the config's own colour instead of replacing it: 0.9 * 0.95 = 0.855, and
  // half of that at half the life.
  EXPECT_NEAR(e.particles()[0].color.a, 0.9f * 0.95f, 1e-3);
  e.update(0.5);
  EXPECT_NEAR(e.particles()[0].color.a, 0.9f * 0.95f * 0.5f, 2e-3);
  // Brings the age to 0.9999, just short of the lifetime, so the particle is still there to be
  // read while almost clear.
  e.update(0.4999 - 1e-4);
  ASSERT_EQ(e.particles().size(), 1u);
  EXPECT_NEAR(e.particles()[0].color.a, 0, 1e-3);
}

TEST(ParticleEmitter, RandomPickSpreadsAlongTheRampAndKeepsItsColour) {
  EmitterConfig c = burst(200);
  c.ramp = ColorRamp::even({{1, 0, 0, 1}, {0, 0, 1, 1}});
  ParticleEmitter e(c, 17);
  e.update(0.05);
  ASSERT_EQ(e.particles().size(), 200u);
  std::vector<ParticleColor> first;
  float reddest = 0, bluest = 0;
  for (const Particle& p : e.particles()) {
    // Any blend of pure red and pure blue has the two adding up to 1, so this holds wherever on
    // the ramp the pick fell.
    EXPECT_NEAR(p.color.r + p.color.b, 1, 1e-4) << "on the ramp";
    reddest = std::max(reddest, p.color.r);
    bluest = std::max(bluest, p.color.b);
    first.push_back(p.color);
  }
  EXPECT_GT(reddest, 0.95f);
  EXPECT_GT(bluest, 0.95f);
  e.update(0.5);
  ASSERT_EQ(e.particles().size(), 200u);
  // At 0.55 s of a 0.9 s life none has died or been replaced, so the same index still means the
  // same particle.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(near(e.particles()[i].color, first[i]));
}
