/*
 * Turns an effect into samples: synth_effect looks up its length and picks a formula of time t and
 * duration d, and render evaluates that formula once per sample and stores each value through
 * effect_sample. Small helpers supply the fade, the run of notes and the thud that several
 * formulas share. The only state carried between samples or calls is the caller's noise generator,
 * so repeating a noisy effect exactly needs the generator in the same state.
 */
#include "services/effect_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavro {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double PI = std::numbers::pi;

// Attack ramp over `a` seconds, then a quadratic fall to silence at `d`.
double env(double t, double d, double a = 0.005) {
  // Clamped so that a time past `d` stays silent; squared unclamped, the fall would grow again.
  // Halfway through, it is 0.5 * 0.5 = 0.25.
  const double fall = std::max(0.0, 1.0 - t / d);
  return std::min(t / a, 1.0) * fall * fall;
}

// A rising or falling run of notes, each with its own envelope; the sine keeps the sound's own
// clock so the notes join without clicks.
template <std::size_t N>
double arp(double t, double d, const std::array<double, N>& notes) {
  // The notes share `d` equally: for Pickup, 0.45 s over 4 notes is 0.1125 s each, so t = 0.25
  // falls in note 2, 0.025 s after its start.
  const double step = d / N;
  // The cap keeps rounding in the division near the end from indexing past the last note.
  const std::size_t k = std::min(static_cast<std::size_t>(t / step), N - 1);
  const double lt = t - k * step;
  // The envelope is 1.4 steps long, so a note still has about 8% of its level when the next takes
  // over.
  return std::sin(TAU * notes[k] * t) * 0.4 * env(lt, step * 1.4);
}

double frac(double x) {
  return x - std::floor(x);
}

// The thud shared by a goblin's hit and the sled's landing.
double thud(double t, double d, NoiseRng& rng) {
  // The sine takes a phase, so a factor (f + k*t) * t is heard as a pitch of f + 2*k*t. Here that
  // is 140 - 400t: 60 Hz when Land ends at 0.2 s, and zero when Hit ends at 0.35 s.
  return (std::sin(TAU * (140.0 - 200.0 * t) * t) * 0.7 +
          rng.noise() * 0.35 * std::exp(-30.0 * t)) *
         env(t, d);
}

template <class F>
std::vector<std::int16_t> render(int ms, F&& formula) {
  const double d = ms / 1000.0;
  std::vector<std::int16_t> out(effect_length(ms));
  // Calls the formula in strict sample order, which fixes the order of the noise draws.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / EFFECT_RATE;
    out[i] = effect_sample(formula(t, d));
  }
  return out;
}

}  // namespace

std::int16_t effect_sample(double v) {
  // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it becomes
  // silence first.
  if (!(v == v)) v = 0.0;  // NaN
  // Clamping before the cast keeps the product within 16 bits: 2.0 gives 30000 and -0.5 gives
  // -15000.
  return static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 30000.0);
}

std::vector<std::int16_t> synth_effect(SoundEffect e, NoiseRng& rng) {
  // Must come before the lookup below, since `Count` is one past the last row of EFFECTS.
  if (e == SoundEffect::Count) return {};
  const int ms = effect_spec(e).ms;
  using std::exp;
  using std::sin;
  using enum SoundEffect;
  switch (e) {
    case Click:
      return render(ms, [](double t, double d) { return sin(TAU * 1800.0 * t) * 0.3 * env(t, d); });
    case Throw:
      return render(ms, [&](double t, double d) {
        // The half sine swells from zero to full at d / 2 and back, so no attack ramp is needed.
        return (rng.noise() * 0.35 + sin(TAU * (300.0 + 2600.0 * t) * t) * 0.25) * sin(PI * t / d) *
               0.9;
      });
    case Deliver:  // three partials, the upper two entering late
      return render(ms, [](double t, double) {
        const double a = sin(TAU * 1318.5 * t) * exp(-7.0 * t);
        double b = 0.0, c = 0.0;
        if (t > 0.09) {
          // Each late partial runs on its own clock, so it enters at the sine's zero without a
          // jump.
          const double u = t - 0.09;
          b = sin(TAU * 1975.5 * u) * exp(-6.0 * u);
        }
        if (t > 0.18) {
          const double w = t - 0.18;
          c = sin(TAU * 2637.0 * w) * exp(-6.0 * w);
        }
        return (a + 0.8 * b + 0.6 * c) * 0.3 * std::min(t / 0.003, 1.0);
      });
    case Miss:
      return render(ms, [&](double t, double d) {
        return rng.noise() * 0.5 * env(t, d, 0.01) * (0.5 + 0.5 * sin(TAU * 90.0 * t));
      });
    case Burn:
      return render(ms, [&](double t, double d) {
        return rng.noise() * 0.35 * env(t, d, 0.02) * (0.6 + 0.4 * sin(TAU * 31.0 * t)) +
               sin(TAU * (400.0 - 400.0 * t) * t) * 0.2 * env(t, d);
      });
    case Crash:
      return render(ms, [&](double t, double d) {
        // The 9 Hz wobble is multiplied by t inside the phase, so its pitch swing widens as the
        // sound goes on.
        return sin(TAU * (220.0 + 80.0 * sin(TAU * 9.0 * t)) * t) * 0.45 * env(t, d) +
               rng.noise() * 0.5 * exp(-25.0 * t);
      });
    case Splash:
      return render(ms, [&](double t, double d) {
        // frac restarts the upward sweep nine times a second, about seven sweeps in 0.8 s. The
        // noise lies outside env, so the outer ramp has to start it from zero.
        return (rng.noise() * 0.55 * exp(-5.0 * t) +
                sin(TAU * (300.0 + 500.0 * frac(9.0 * t)) * t) * 0.2 * env(t, d)) *
               std::min(t / 0.01, 1.0);
      });
    case Pickup:
      return render(ms, [](double t, double d) {
        return arp(t, d, std::array<double, 4>{784, 988, 1175, 1568});
      });
    case Bonk:
      return render(ms, [&](double t, double d) {
        return (sin(TAU * (620.0 - 1200.0 * t) * t) * 0.6 + rng.noise() * 0.3 * exp(-50.0 * t)) *
               env(t, d);
      });
    case Snowball:
      return render(ms, [&](double t, double d) {
        return (rng.noise() * 0.3 + sin(TAU * (500.0 - 900.0 * t) * t) * 0.2) * sin(PI * t / d);
      });
    case Hit:
    case Land:
      return render(ms, [&](double t, double d) { return thud(t, d, rng); });
    case Jump:
      return render(ms, [](double t, double d) {
        return sin(TAU * (200.0 + 1400.0 * t) * t) * 0.45 * env(t, d);
      });
    case Tick:
      return render(ms, [](double t, double d) { return sin(TAU * 1200.0 * t) * 0.4 * env(t, d); });
    case Go:
      return render(ms, [](double t, double d) {
        // Two full sines reach at most 2 * 0.3 = 0.6, which stays below the clamp.
        return (sin(TAU * 523.0 * t) + sin(TAU * 784.0 * t)) * 0.3 * env(t, d);
      });
    case Win:
      return render(ms, [](double t, double d) {
        return arp(t, d, std::array<double, 5>{523, 659, 784, 1046, 1318});
      });
    case Lose:
      return render(ms, [](double t, double d) {
        return arp(t, d, std::array<double, 4>{392, 349, 311, 262});
      });
    case Combo:
      return render(ms, [](double t, double d) {
        return sin(TAU * (880.0 + 1800.0 * t) * t) * 0.3 * env(t, d);
      });
    case Turbo:
      return render(ms, [&](double t, double d) {
        return (sin(TAU * (180.0 + 900.0 * t) * t) * 0.3 + rng.noise() * 0.2) * sin(PI * t / d);
      });
    case Scrape:
      return render(ms, [&](double t, double d) { return rng.noise() * 0.3 * env(t, d, 0.02); });
    case Quack:  // a falling pulse wave
      return render(ms, [](double t, double d) {
        // The phase is counted in cycles, so `p` is the position within one cycle: high for the
        // first 30%, low for the rest.
        const double p = frac((520.0 - 600.0 * t) * t);
        return (p < 0.3 ? 1.0 : -0.6) * 0.3 * env(t, d, 0.01);
      });
    case Bell:
      return render(ms, [](double t, double) {
        // The upper partial is about 2.52 times the lower, not a whole multiple, hence the
        // metallic ring.
        return (sin(TAU * 1568.0 * t) + 0.5 * sin(TAU * 3951.0 * t)) * 0.25 * exp(-6.0 * t);
      });
    case Star:  // a struck fifth with a glint that rises over its first tenth of a second
      return render(ms, [](double t, double) {
        // The glint's weight falls from 0.2 to 0 at t = 0.1, so dropping it there leaves no step.
        const double glint =
            t < 0.1 ? std::sin(TAU * (2093.0 + 6000.0 * t) * t) * (0.1 - t) * 2.0 : 0.0;
        return ((sin(TAU * 1046.5 * t) + 0.7 * sin(TAU * 1568.0 * t)) * exp(-7.0 * t) + glint) *
               0.28 * std::min(t / 0.003, 1.0);
      });
    case Count:  // none, and returned above
      break;
  }
  return {};
}

}  // namespace tavro
