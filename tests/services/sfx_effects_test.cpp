// The effect buffers against their formulas, written out again here independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "services/sfx.h"

using tavro::Sfx;
using E = tavro::SoundEffect;

namespace {

// Compares synthesised effects sample by sample with formulas worked out here in doubles. A
// formula's value, shaped by env where it uses one, goes through sample to become an integer,
// which may differ from the buffer by one step. Noiseless effects are read from the fixture's Sfx;
// the noisy ones are synthesised directly, from a generator the test seeds itself, so that a twin
// can supply the same noise. The remaining tests cover lengths, the entry times of the deliver
// partials, and what a change of seed may alter.
constexpr double TAU = 2.0 * std::numbers::pi;

// A linear attack over a seconds times a squared fall that reaches zero at d. With d = 0.05, t =
// 0.0025 gives 0.5 * 0.95^2 = 0.451. The max matters past d, where squaring a negative value would
// make the sound swell again.
double env(double t, double d, double a = 0.005) {
  double f = std::max(0.0, 1.0 - t / d);
  return std::min(t / a, 1.0) * f * f;
}

// The effect a name of the tables below stands for (the tables are written by name, as the
// formulas were given); a name that is no effect fails the test.
tavro::SoundEffect named(const std::string& name) {
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. The Click fallback
  // lets the test run on after the failure is recorded.
  const auto e = tavro::parse_effect(name);
  EXPECT_TRUE(e.has_value()) << name;
  return e.value_or(tavro::SoundEffect::Click);
}

// Cuts toward zero, not down: -0.05478 becomes -1643, where a floor would give -1644. The clamp
// keeps the result within 30000 either way, which fits 16 bits.
int sample(double v) {
  return static_cast<int>(std::trunc(std::clamp(v, -1.0, 1.0) * 30000.0));
}

class SfxEffects : public ::testing::Test {
 protected:
  // Declared before sfx, which is built from it: members are initialised in this order and
  // destroyed in reverse.
  eng::Mixer mixer;
  Sfx sfx{mixer, 1234};
};

}  // namespace

TEST_F(SfxEffects, EveryBufferHoldsTheWholePartOfItsDuration) {
  // Durations times 22050, worked out by hand: 0.05 s is 1102.5 samples, so 1102.
  const std::vector<std::pair<std::string, std::size_t>> lengths = {
      {"click", 1102}, {"throw", 4851},   {"deliver", 13230}, {"miss", 5512},   {"burn", 13230},
      {"crash", 9922}, {"splash", 17640}, {"pickup", 9922},   {"bonk", 7717},   {"snowball", 6615},
      {"hit", 7717},   {"jump", 7717},    {"land", 4410},     {"tick", 1984},   {"go", 11025},
      {"win", 24255},  {"lose", 19845},   {"combo", 6615},    {"turbo", 11025}, {"scrape", 5512},
      {"quack", 6615}, {"bell", 11025},   {"star", 8820},
  };
  // The loop indexes both tables with the same i, so a difference in size must stop the test here.
  ASSERT_EQ(tavro::EFFECTS.size(), lengths.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const auto& [name, n] = lengths[i];
    EXPECT_EQ(tavro::EFFECTS[i].name, name) << "table order";
    const eng::Sound* s = sfx.effect(named(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->samples.size(), n) << name;
    EXPECT_EQ(s->rate, 22050);
    EXPECT_FALSE(s->loops());
    total += n;
  }
  // The lengths add up to 216306 samples, or 9.8098 s. Nine effects lose half a sample each to the
  // cut, 4.5 in all, well within the tolerance of about 22 samples.
  EXPECT_NEAR(total / 22050.0, 9.81, 0.001);
}

TEST_F(SfxEffects, NoiselessEffectsMatchTheirFormulas) {
  // Splits d evenly among the notes: lose has steps of 0.225 s, so t = 0.3 falls in note 1, at 349
  // Hz. The min guards the index should t / step round up to the count at the end. Each envelope
  // is 1.4 steps long, so a note is cut off at about 8% of its level when the next begins. The
  // sine runs on the effect's own time, not the note's.
  auto arp = [](double t, double d, std::vector<double> notes) {
    double step = d / notes.size();
    std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(t / step), notes.size() - 1);
    return std::sin(TAU * notes[k] * t) * 0.4 * env(t - k * step, step * 1.4);
  };
  struct Case {
    std::string name;
    double d;
    std::function<double(double, double)> v;
  };
  const std::vector<Case> cases = {
      {"click", 0.05,
       [](double t, double d) { return std::sin(TAU * 1800 * t) * 0.3 * env(t, d); }},
      {"tick", 0.09, [](double t, double d) { return std::sin(TAU * 1200 * t) * 0.4 * env(t, d); }},
      {"go", 0.5,
       [](double t, double d) {
         return (std::sin(TAU * 523 * t) + std::sin(TAU * 784 * t)) * 0.3 * env(t, d);
       }},
      {"jump", 0.35,
       [](double t, double d) { return std::sin(TAU * (200 + 1400 * t) * t) * 0.45 * env(t, d); }},
      {"combo", 0.3,
       [](double t, double d) { return std::sin(TAU * (880 + 1800 * t) * t) * 0.3 * env(t, d); }},
      {"bell", 0.5,
       [](double t, double) {
         return (std::sin(TAU * 1568 * t) + 0.5 * std::sin(TAU * 3951 * t)) * 0.25 *
                std::exp(-6 * t);
       }},
      {"star", 0.4,
       [](double t, double) {
         // The glint's level falls in a line from 0.2 to zero at 0.1 s, so it ends without a jump.
         const double glint = t < 0.1 ? std::sin(TAU * (2093 + 6000 * t) * t) * (0.1 - t) * 2 : 0.0;
         return ((std::sin(TAU * 1046.5 * t) + 0.7 * std::sin(TAU * 1568 * t)) * std::exp(-7 * t) +
                 glint) *
                0.28 * std::min(t / 0.003, 1.0);
       }},
      {"quack", 0.3,
       [](double t, double d) {
         // x counts cycles, and its fraction is the place within one: high for the first 30%, low
         // for the rest. At 1 ms x is 0.5194, so the wave is at -0.6.
         double x = (520 - 600 * t) * t;
         return (x - std::floor(x) < 0.3 ? 1.0 : -0.6) * 0.3 * env(t, d, 0.01);
       }},
      {"pickup", 0.45,
       [&](double t, double d) {
         return arp(t, d, {784, 988, 1175, 1568});
       }},
      {"win", 1.1,
       [&](double t, double d) {
         return arp(t, d, {523, 659, 784, 1046, 1318});
       }},
      {"lose", 0.9,
       [&](double t, double d) {
         return arp(t, d, {392, 349, 311, 262});
       }},
  };
  for (const auto& c : cases) {
    const auto& got = sfx.effect(named(c.name))->samples;
    int worst = 0;
    // Only the largest difference is kept, so a wrong formula gives one failure per effect instead
    // of thousands.
    for (std::size_t i = 0; i < got.size(); ++i) {
      double t = i / 22050.0;
      worst = std::max(worst, std::abs(got[i] - sample(c.v(t, c.d))));
    }
    // One step of slack for a product rounded the other way just at a truncation boundary.
    EXPECT_LE(worst, 1) << c.name;
  }
  // A few values worked out by hand: the click's first sample is 0, at 1 ms it is
  // sin(2pi*1.8)*0.3*min(0.2,1)*(1-0.02)^2 = -0.05478..., so -1643.
  EXPECT_EQ(sfx.effect(E::Click)->samples[0], 0);
  // Sample 22 lies at 0.998 ms, just short of the 1 ms above, so the expected value is computed at
  // its exact time.
  EXPECT_NEAR(sfx.effect(E::Click)->samples[22],
              sample(std::sin(TAU * 1800 * 22 / 22050.0) * 0.3 * env(22 / 22050.0, 0.05)), 1);
  EXPECT_EQ(sfx.effect(E::Quack)->samples[0], 0);  // the attack starts from silence
}

TEST_F(SfxEffects, DeliverPartialsEnterAtTheirTimes) {
  const auto& got = sfx.effect(E::Deliver)->samples;
  // Both partials count time from their own start; b is therefore given t - 0.09 below and begins
  // at a sine of zero.
  auto a = [](double t) { return std::sin(TAU * 1318.5 * t) * std::exp(-7 * t); };
  auto b = [](double u) { return std::sin(TAU * 1975.5 * u) * std::exp(-6 * u); };
  auto ramp = [](double t) { return 0.3 * std::min(t / 0.003, 1.0); };
  bool second_heard = false, third_heard = false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    double t = i / 22050.0;
    if (t <= 0.09) {
      ASSERT_LE(std::abs(got[i] - sample(a(t) * ramp(t))), 1) << "first partial alone at " << t;
    } else if (t <= 0.18) {
      ASSERT_LE(std::abs(got[i] - sample((a(t) + 0.8 * b(t - 0.09)) * ramp(t))), 1) << t;
      // Matching the sum within one step would also hold if b were nearly silent. A gap of over
      // 100 steps from the first partial alone shows that it is really heard.
      if (std::abs(got[i] - sample(a(t) * ramp(t))) > 100) second_heard = true;
    } else if (t < 0.2) {
      // The third partial has no formula here. The test asks only that, before 0.2 s, the buffer
      // departs clearly from the first two.
      double two = (a(t) + 0.8 * b(t - 0.09)) * ramp(t);
      if (std::abs(got[i] - sample(two)) > 100) third_heard = true;
    }
  }
  EXPECT_TRUE(second_heard);
  EXPECT_TRUE(third_heard);
}

TEST(SfxNoisyEffects, MatchTheirFormulasWithTheSameNoise) {
  // A twin generator hands the formula the very noise value the effect drew for each sample, so
  // the tones and envelopes under the noise are checked as exactly as the noiseless effects.
  auto frac = [](double x) { return x - std::floor(x); };
  // Shared by hit and land, which differ only in d. The phase (140 - 200t)t means a pitch of 140 -
  // 400t: land ends near 60 Hz, and hit falls to 0 at 0.35 s. The noise fades much sooner, to
  // about 5% by 0.1 s.
  auto thud = [](double t, double d, double n) {
    return (std::sin(TAU * (140 - 200 * t) * t) * 0.7 + n * 0.35 * std::exp(-30 * t)) * env(t, d);
  };
  struct Case {
    std::string name;
    double d;
    std::function<double(double, double, double)> v;  // (t, d, noise)
  };
  const std::vector<Case> cases = {
      {"throw", 0.22,
       [](double t, double d, double n) {
         // Half a sine over the duration serves as the envelope: silent at both ends, loudest at
         // 0.11 s.
         return (n * 0.35 + std::sin(TAU * (300 + 2600 * t) * t) * 0.25) *
                std::sin(std::numbers::pi * t / d) * 0.9;
       }},
      {"miss", 0.25,
       [](double t, double d, double n) {
         return n * 0.5 * env(t, d, 0.01) * (0.5 + 0.5 * std::sin(TAU * 90 * t));
       }},
      {"burn", 0.6,
       [](double t, double d, double n) {
         return n * 0.35 * env(t, d, 0.02) * (0.6 + 0.4 * std::sin(TAU * 31 * t)) +
                std::sin(TAU * (400 - 400 * t) * t) * 0.2 * env(t, d);
       }},
      {"crash", 0.45,
       [](double t, double d, double n) {
         // The noise stays outside env, so it has no attack and starts at full level on the first
         // sample.
         return std::sin(TAU * (220 + 80 * std::sin(TAU * 9 * t)) * t) * 0.45 * env(t, d) +
                n * 0.5 * std::exp(-25 * t);
       }},
      {"splash", 0.8,
       [&](double t, double d, double n) {
         // frac(9 * t) restarts the sweep nine times a second, a little over seven sweeps in 0.8
         // s.
         return (n * 0.55 * std::exp(-5 * t) +
                 std::sin(TAU * (300 + 500 * frac(9 * t)) * t) * 0.2 * env(t, d)) *
                std::min(t / 0.01, 1.0);
       }},
      {"bonk", 0.35,
       [](double t, double d, double n) {
         return (std::sin(TAU * (620 - 1200 * t) * t) * 0.6 + n * 0.3 * std::exp(-50 * t)) *
                env(t, d);
       }},
      {"snowball", 0.3,
       [](double t, double d, double n) {
         return (n * 0.3 + std::sin(TAU * (500 - 900 * t) * t) * 0.2) *
                std::sin(std::numbers::pi * t / d);
       }},
      {"hit", 0.35, thud},
      {"land", 0.2, thud},
      {"turbo", 0.5,
       [](double t, double d, double n) {
         return (std::sin(TAU * (180 + 900 * t) * t) * 0.3 + n * 0.2) *
                std::sin(std::numbers::pi * t / d);
       }},
      {"scrape", 0.25, [](double t, double d, double n) { return n * 0.3 * env(t, d, 0.02); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tavro::parse_effect(c.name)) << c.name;
    // Both start from seed 77; synth_effect advances rng, and the formula advances twin.
    tavro::NoiseRng rng(77), twin(77);
    const auto got = tavro::synth_effect(named(c.name), rng);
    // The 1e-9 keeps a product that lands a hair below a whole number from losing a sample in the
    // cast.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(c.d * 22050 + 1e-9)) << c.name;
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const double t = i / 22050.0;
      // One draw per pass, in sample order. A second call to twin.noise() here would shift every
      // later value.
      worst = std::max(worst, std::abs(got[i] - sample(c.v(t, c.d, twin.noise()))));
    }
    EXPECT_LE(worst, 1) << c.name;
    // Equal next values show that both generators stand at the same point, so the effect drew
    // nothing beyond its samples.
    EXPECT_EQ(rng.next(), twin.next()) << c.name << ": one noise value per sample";
  }
}

TEST_F(SfxEffects, NoisyEffectsFollowTheirSeedAndStayInRange) {
  eng::Mixer other_mixer;
  // Built with the fixture's seed, so its buffers must equal those of sfx; the one after it
  // differs only in seed.
  Sfx same(other_mixer, 1234);
  Sfx other(other_mixer, 99);
  for (const auto& e : tavro::EFFECTS) {
    const auto& mine = sfx.effect(e.effect)->samples;
    EXPECT_EQ(mine, same.effect(e.effect)->samples) << e.name;
    for (auto s : mine) ASSERT_LE(std::abs(int(s)), 30000) << e.name;
  }
  for (const char* noisy : {"throw", "miss", "burn", "crash", "splash", "bonk", "snowball", "hit",
                            "land", "turbo", "scrape"}) {
    EXPECT_NE(sfx.effect(named(noisy))->samples, other.effect(named(noisy))->samples) << noisy;
  }
  // The bell uses no noise, so a different seed must leave it unchanged.
  EXPECT_EQ(sfx.effect(E::Bell)->samples, other.effect(E::Bell)->samples);
  // Noise still ends: the scrape's envelope closes to silence at its end.
  EXPECT_EQ(sfx.effect(E::Scrape)->samples.back(), 0);
}
