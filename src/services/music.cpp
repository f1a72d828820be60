#include "services/music.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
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

// The loop is made one note at a time, in a fixed order (the sums in float depend on it), so a
// page can spread the work over frames and still get the samples a worker would.
using Job = std::function<void(std::vector<float>&)>;

void add_melody(std::vector<Job>& jobs) {
  double start = 0.0;
  for (const auto& note : MELODY) {
    const double f = note.freq;
    const double len = note.beats * Music::BEAT;
    const double l = std::min(len, Music::NOTE_CAP);
    jobs.emplace_back([start, f, l](std::vector<float>& mix) {
      add(mix, start, samples_in(l), [f, l](double t) {
        const double wave = (frac(f * t) < 0.5 ? 1.0 : -1.0) * 0.35 + std::sin(TAU * f * t) * 0.65;
        const double envelope = std::min(t / 0.01, 1.0) * std::max(0.0, 1.0 - t / (l + 0.02)) *
                                (0.8 + 0.2 * std::sin(TAU * 5.5 * t));
        return wave * envelope * 0.26;
      });
    });
    start += len;
  }
}

void add_bass_and_chords(std::vector<Job>& jobs) {
  constexpr double beat = Music::BEAT;
  const std::size_t bass_count = samples_in(1.6 * beat);
  const std::size_t stab_count = samples_in(0.5 * beat);
  for (std::size_t b = 0; b < 16; ++b) {
    const double t0 = static_cast<double>(b) * 4.0 * beat;
    const double roots[2] = {BASS[b], BASS[b] * 1.5};  // root, then a fifth above
    for (int i = 0; i < 2; ++i) {
      const double fb = roots[i];
      const double at = t0 + i * 2.0 * beat;
      jobs.emplace_back([at, bass_count, fb](std::vector<float>& mix) {
        add(mix, at, bass_count, [fb](double t) {
          const double triangle = 2.0 * std::abs(2.0 * frac(fb * t) - 1.0) - 1.0;
          return triangle * 0.22 * std::min(t / 0.01, 1.0) *
                 std::max(0.0, 1.0 - t / (1.6 * Music::BEAT));
        });
      });
    }
    for (double at : {t0 + beat, t0 + 3.0 * beat}) {
      const auto chord = CHORD[b];
      jobs.emplace_back([at, stab_count, chord](std::vector<float>& mix) {
        for (double fc : chord) {
          add(mix, at, stab_count,
              [fc](double t) { return std::sin(TAU * fc * t) * 0.07 * std::exp(-8.0 * t); });
        }
      });
    }
  }
}

// The hits share one noise generator, drawn in order.
void add_percussion(std::vector<Job>& jobs) {
  auto rng = std::make_shared<NoiseRng>(Music::NOISE_SEED);
  const std::size_t count = samples_in(0.12);
  for (int h = 0; h < 128; ++h) {
    const double amp = h % 2 == 0 ? 0.16 : 0.08;  // louder on the beat
    jobs.emplace_back([rng, h, count, amp](std::vector<float>& mix) {
      add(mix, h * 0.5 * Music::BEAT, count, [&rng, amp](double t) {
        const double v = std::sin(TAU * 5200.0 * t) * 0.5 + std::sin(TAU * 7380.0 * t) * 0.35 +
                         rng->noise() * 0.5;
        return v * amp * std::exp(-38.0 * t);
      });
    });
  }
}

std::int16_t sample_of(float m) {
  // The product in double is exact; in float it would round up to the next whole number now and
  // then, and truncation would keep that extra step.
  return static_cast<std::int16_t>(double(std::clamp(m, -1.0f, 1.0f)) * 26000.0);
}

}  // namespace

std::size_t Music::length() {
  return static_cast<std::size_t>(BEATS) * 60 * RATE / BPM;
}

const std::array<Music::Note, 51>& Music::melody() {
  return MELODY;
}

struct Music::Synthesis::State {
  std::vector<float> mix;
  std::vector<Job> jobs;
  std::size_t next_job = 0;
  std::vector<std::int16_t> out;
};

Music::Synthesis::Synthesis(unsigned layers) : _s(std::make_unique<State>()) {
  _s->mix.assign(length(), 0.0f);
  if (layers & LAYER_MELODY) add_melody(_s->jobs);
  if (layers & LAYER_BASS_AND_CHORDS) add_bass_and_chords(_s->jobs);
  if (layers & LAYER_PERCUSSION) add_percussion(_s->jobs);
}

Music::Synthesis::~Synthesis() = default;
Music::Synthesis::Synthesis(Synthesis&&) noexcept = default;
Music::Synthesis& Music::Synthesis::operator=(Synthesis&&) noexcept = default;

bool Music::Synthesis::_mixed() const {
  return _s->next_job == _s->jobs.size();
}

bool Music::Synthesis::done() const {
  return _mixed() && _s->out.size() == _s->mix.size();
}

bool Music::Synthesis::step(double budget_s) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::duration<double>(budget_s);
  // At least one piece each call, so a tiny budget still gets there.
  do {
    if (!_mixed()) {
      _s->jobs[_s->next_job++](_s->mix);
    } else if (!done()) {
      constexpr std::size_t CHUNK = 16384;
      const std::size_t from = _s->out.size();
      const std::size_t to = std::min(_s->mix.size(), from + CHUNK);
      for (std::size_t i = from; i < to; ++i) _s->out.push_back(sample_of(_s->mix[i]));
    }
  } while (!done() && clock::now() < until);
  return done();
}

std::vector<std::int16_t> Music::Synthesis::take() {
  while (!done()) step(1.0);
  return std::move(_s->out);
}

std::vector<float> Music::mix(unsigned layers) {
  Synthesis s(layers);
  while (!s._mixed()) s.step(1.0);
  return std::move(s._s->mix);
}

std::vector<std::int16_t> Music::render(unsigned layers) {
  return Synthesis(layers).take();
}

}  // namespace tavro
