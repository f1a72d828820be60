#include "services/music.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "services/noise_rng.h"

namespace tavro {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

constexpr double C3 = 130.81, D3 = 146.83, F3 = 174.61, G3 = 196.0;
constexpr double D4 = 293.66, E4 = 329.63, F4 = 349.23, G4 = 392.0, A4 = 440.0;
constexpr double C5 = 523.25, D5 = 587.33, E5 = 659.25, F5 = 698.46, G5 = 783.99;

constexpr std::array<Music::Note, 51> MELODY = {{
    // "Jingle bells, jingle bells, jingle all the way"
    {E5, 1},   {E5, 1},   {E5, 2}, {E5, 1},   {E5, 1},   {E5, 2},   {E5, 1}, {G5, 1},   {C5, 1.5},
    {D5, 0.5}, {E5, 4},   {F5, 1}, {F5, 1},   {F5, 1.5}, {F5, 0.5}, {F5, 1}, {E5, 1},   {E5, 1},
    {E5, 0.5}, {E5, 0.5}, {E5, 1}, {D5, 1},   {D5, 1},   {E5, 1},   {D5, 2}, {G5, 2},   {E5, 1},
    {E5, 1},   {E5, 2},   {E5, 1}, {E5, 1},   {E5, 2},   {E5, 1},   {G5, 1}, {C5, 1.5}, {D5, 0.5},
    {E5, 4},   {F5, 1},   {F5, 1}, {F5, 1.5}, {F5, 0.5}, {F5, 1},   {E5, 1}, {E5, 1},   {E5, 0.5},
    {E5, 0.5}, {G5, 1},   {G5, 1}, {F5, 1},   {D5, 1},   {C5, 4},
}};

// One root per bar of four beats.
constexpr std::array<double, 16> BASS = {C3, C3, C3, C3, F3, C3, D3, G3,
                                         C3, C3, C3, C3, F3, C3, G3, C3};

constexpr std::array<std::array<double, 2>, 16> CHORD = {{
    {E4, G4},
    {E4, G4},
    {E4, G4},
    {E4, G4},
    {F4, A4},
    {E4, G4},
    {D4, F4},
    {D4, G4},
    {E4, G4},
    {E4, G4},
    {E4, G4},
    {E4, G4},
    {F4, A4},
    {E4, G4},
    {D4, F4},
    {E4, G4},
}};

// Whole samples in `seconds`. Times here are products of decimal beats and rates, so a value a
// hair under a whole number is that whole number, not the one below.
std::size_t samples_in(double seconds) {
  return static_cast<std::size_t>(std::floor(seconds * Music::RATE + 1e-7));
}

double frac(double x) {
  return x - std::floor(x);
}

// Adds `count` samples of `voice(t)` into `mix` from `start` seconds on, stopping at the end.
template <class F>
void add(std::vector<float>& mix, double start, std::size_t count, F&& voice) {
  const std::size_t i0 = samples_in(start);
  if (i0 >= mix.size()) return;
  const std::size_t n = std::min(count, mix.size() - i0);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / Music::RATE;
    mix[i0 + k] += static_cast<float>(voice(t));
  }
}

void add_melody(std::vector<float>& mix) {
  double start = 0.0;
  for (const auto& note : MELODY) {
    const double f = note.freq;
    const double len = note.beats * Music::BEAT;
    const double l = std::min(len, Music::NOTE_CAP);
    add(mix, start, samples_in(l), [f, l](double t) {
      const double wave = (frac(f * t) < 0.5 ? 1.0 : -1.0) * 0.35 + std::sin(TAU * f * t) * 0.65;
      const double envelope = std::min(t / 0.01, 1.0) * std::max(0.0, 1.0 - t / (l + 0.02)) *
                              (0.8 + 0.2 * std::sin(TAU * 5.5 * t));
      return wave * envelope * 0.26;
    });
    start += len;
  }
}

void add_bass_and_chords(std::vector<float>& mix) {
  constexpr double beat = Music::BEAT;
  const std::size_t bass_count = samples_in(1.6 * beat);
  const std::size_t stab_count = samples_in(0.5 * beat);
  for (std::size_t b = 0; b < 16; ++b) {
    const double t0 = static_cast<double>(b) * 4.0 * beat;
    const double roots[2] = {BASS[b], BASS[b] * 1.5};  // root, then a fifth above
    for (int i = 0; i < 2; ++i) {
      const double fb = roots[i];
      add(mix, t0 + i * 2.0 * beat, bass_count, [fb, beat](double t) {
        const double triangle = 2.0 * std::abs(2.0 * frac(fb * t) - 1.0) - 1.0;
        return triangle * 0.22 * std::min(t / 0.01, 1.0) * std::max(0.0, 1.0 - t / (1.6 * beat));
      });
    }
    for (double at : {t0 + beat, t0 + 3.0 * beat}) {
      for (double fc : CHORD[b]) {
        add(mix, at, stab_count,
            [fc](double t) { return std::sin(TAU * fc * t) * 0.07 * std::exp(-8.0 * t); });
      }
    }
  }
}

void add_percussion(std::vector<float>& mix) {
  NoiseRng rng(Music::NOISE_SEED);
  const std::size_t count = samples_in(0.12);
  for (int h = 0; h < 128; ++h) {
    const double amp = h % 2 == 0 ? 0.16 : 0.08;  // louder on the beat
    add(mix, h * 0.5 * Music::BEAT, count, [&rng, amp](double t) {
      const double v =
          std::sin(TAU * 5200.0 * t) * 0.5 + std::sin(TAU * 7380.0 * t) * 0.35 + rng.noise() * 0.5;
      return v * amp * std::exp(-38.0 * t);
    });
  }
}

}  // namespace

std::size_t Music::length() {
  return static_cast<std::size_t>(BEATS) * 60 * RATE / BPM;
}

const std::array<Music::Note, 51>& Music::melody() {
  return MELODY;
}

std::vector<float> Music::mix(unsigned layers) {
  std::vector<float> mix(length(), 0.0f);
  if (layers & LAYER_MELODY) add_melody(mix);
  if (layers & LAYER_BASS_AND_CHORDS) add_bass_and_chords(mix);
  if (layers & LAYER_PERCUSSION) add_percussion(mix);
  return mix;
}

std::vector<std::int16_t> Music::render(unsigned layers) {
  const std::vector<float> m = mix(layers);
  std::vector<std::int16_t> out(m.size());
  // The product in double is exact; in float it would round up to the next whole number now and
  // then, and truncation would keep that extra step.
  for (std::size_t i = 0; i < m.size(); ++i)
    out[i] = static_cast<std::int16_t>(double(std::clamp(m[i], -1.0f, 1.0f)) * 26000.0);
  return out;
}

}  // namespace tavro
