// What the sound service costs: the effects at start-up (on the main thread, before the first
// menu), the music loop on its worker, and the mixer in the audio callback.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/mixer.h"
#include "services/effect_synth.h"
#include "services/music.h"
#include "services/noise_rng.h"

namespace {

void BM_AllEffects(benchmark::State& state) {
  tavro::NoiseRng rng(1);
  for (auto _ : state) {
    std::size_t samples = 0;
    for (const tavro::EffectSpec& e : tavro::EFFECTS) {
      auto s = tavro::synth_effect(e.effect, rng);
      samples += s.size();
      benchmark::DoNotOptimize(s.data());
    }
    state.counters["samples"] = static_cast<double>(samples);
  }
}
BENCHMARK(BM_AllEffects)->Unit(benchmark::kMillisecond);

void BM_MusicLoop(benchmark::State& state) {
  for (auto _ : state) {
    auto m = tavro::Music::render();
    benchmark::DoNotOptimize(m.data());
  }
}
BENCHMARK(BM_MusicLoop)->Unit(benchmark::kMillisecond);

// One second of 48 kHz output, in the device's 1024-frame blocks, with the music looping and
// all ten effect voices busy at assorted pitches. Time per iteration / 1 s = share of one core.
void BM_MixOneSecondElevenVoices(benchmark::State& state) {
  eng::Mixer mixer(48000);
  tavro::NoiseRng rng(3);
  std::vector<eng::Sound> effects;
  for (std::size_t i = 0; i < 10; ++i) {
    eng::Sound s;
    s.samples = tavro::synth_effect(tavro::EFFECTS[i].effect, rng);
    s.rate = tavro::EFFECT_RATE;
    s.loop = true;  // so every voice stays busy the whole second
    s.loop_end = s.samples.size();
    effects.push_back(std::move(s));
  }
  eng::Sound music;
  music.samples = tavro::Music::render();
  music.rate = tavro::Music::RATE;
  music.loop = true;
  music.loop_end = music.samples.size();
  for (std::size_t i = 0; i < effects.size(); ++i)
    mixer.start(mixer.add_voice(), &effects[i], 0.9 + 0.03 * i, -3.0);
  mixer.start(mixer.add_voice(), &music, 1.0, -9.6);

  std::vector<float> block(1024);
  for (auto _ : state) {
    for (int done = 0; done < 48000; done += 1024) {
      mixer.mix(block.data(), block.size());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(BM_MixOneSecondElevenVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
