// The music loop and its hand-over to the music voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "services/music.h"
#include "services/sfx.h"

using tavro::Music;
using tavro::Sfx;

namespace {
constexpr double TAU_M = 2.0 * std::numbers::pi;
}  // namespace

TEST(SfxMusic, LoopLengthAndTheMelodysBeats) {
  // 64 beats at 156 per minute: 24.615... s, 393846.15 samples at 16 kHz.
  EXPECT_EQ(Music::length(), 393846u);
  double beats = 0.0;
  for (const auto& n : Music::melody()) beats += n.beats;
  EXPECT_EQ(Music::melody().size(), 51u);
  EXPECT_DOUBLE_EQ(beats, 64.0);
  EXPECT_EQ(Music::render().size(), Music::length());
}

TEST(SfxMusic, TwoRunsRenderTheSameLoop) {
  const auto a = Music::render();
  const auto b = Music::render();
  EXPECT_EQ(a, b);
  // Each mixed value, clamped, times 26000, truncated towards zero.
  const auto mixed = Music::mix(Music::LAYER_ALL);
  ASSERT_EQ(mixed.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double v = std::clamp(static_cast<double>(mixed[i]), -1.0, 1.0) * 26000.0;
    ASSERT_EQ(a[i], static_cast<int>(std::trunc(v))) << "sample " << i << " of " << mixed[i];
  }
  // And it is music, not silence: loud enough, never past the conversion's range.
  int peak = 0;
  for (auto s : a) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 8000);
  EXPECT_LE(peak, 26000);
}

TEST(SfxMusic, LongNotesStopAfterNineTenthsOfASecond) {
  const auto melody = Music::mix(Music::LAYER_MELODY);
  const double beat = 60.0 / 156.0;
  // The two four-beat notes that end a phrase: the E5 at beat 12 and the final C5 at beat 60.
  for (double at : {12.0, 60.0}) {
    const auto start = static_cast<std::size_t>(std::floor(at * beat * 16000 + 1e-7));
    const std::size_t cap = start + 14400;  // 0.9 s
    float tail = 0.0f;
    for (std::size_t i = cap - 400; i < cap - 1; ++i) tail = std::max(tail, std::abs(melody[i]));
    EXPECT_GT(tail, 0.0f) << "the note sounds until the cap, beat " << at;
    const std::size_t next =
        std::min(melody.size(), start + static_cast<std::size_t>(4 * beat * 16000));
    for (std::size_t i = cap; i < next; ++i) ASSERT_EQ(melody[i], 0.0f) << "beat " << at;
  }
}

// A page makes the loop in slices between frames: however thin the slices, the samples are the
// worker's, bit for bit (the float sums depend on the order the notes go in).
TEST(SfxMusic, SlicedSynthesisGivesTheSameLoop) {
  const auto whole = Music::render();
  Music::Synthesis sliced;
  int steps = 0;
  while (!sliced.step(0.0)) ++steps;
  EXPECT_GT(steps, 200) << "a slice is one note or one chunk of conversion, not the whole loop";
  EXPECT_TRUE(sliced.done());
  EXPECT_EQ(sliced.take(), whole);
  // One layer on its own, sliced, is that layer's mix converted.
  Music::Synthesis bass(Music::LAYER_BASS_AND_CHORDS);
  bass.step(0.0);
  EXPECT_FALSE(bass.done());
  EXPECT_EQ(bass.take(), Music::render(Music::LAYER_BASS_AND_CHORDS));
}

TEST(SfxMusic, ArrivesFromTheWorkerAndLoops) {
  eng::Mixer mixer;
  Sfx sfx(mixer, 1);
  sfx.music(true);
  sfx.wait_for_music();
  ASSERT_TRUE(sfx.music_ready());
  EXPECT_EQ(sfx.music_sound().samples, Music::render());
  EXPECT_EQ(sfx.music_sound().rate, 16000);
  EXPECT_TRUE(sfx.music_sound().loops());
  EXPECT_EQ(sfx.music_sound().loop_end, Music::length());
  EXPECT_TRUE(sfx.music_playing());
  EXPECT_NEAR(mixer.gain_db(sfx.music_voice()), 20.0 * std::log10(0.55 * 0.6), 1e-4);
  sfx.update();  // nothing left to collect
  EXPECT_TRUE(sfx.music_playing());
}

TEST(SfxMusic, UpdateCollectsTheLoopOnceItIsDone) {
  eng::Mixer mixer;
  Sfx sfx(mixer, 1);
  sfx.music(true);
  EXPECT_FALSE(sfx.music_playing());  // nothing to play until the loop is ready
  // Frames go by until the worker is done; the cap only stops a hang, the test's timeout aside.
  for (int frame = 0; frame < 60000 && !sfx.music_ready(); ++frame) {
    sfx.update();
    if (!sfx.music_ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(sfx.music_ready());
  EXPECT_TRUE(sfx.music_playing());
}

TEST(SfxMusic, VolumeAndWishDecideWhetherItPlays) {
  eng::Mixer mixer;
  Sfx sfx(mixer, 1);
  sfx.set_music_volume(0.0f);
  sfx.music(true);
  sfx.wait_for_music();
  EXPECT_FALSE(sfx.music_playing()) << "music turned all the way down stays off when ready";
  sfx.set_music_volume(0.5f);
  EXPECT_TRUE(sfx.music_playing());
  EXPECT_NEAR(mixer.gain_db(sfx.music_voice()), 20.0 * std::log10(0.3), 1e-4);

  sfx.set_music_volume(0.001f);
  EXPECT_FALSE(sfx.music_playing());
  sfx.set_music_volume(0.2f);
  EXPECT_TRUE(sfx.music_playing());
  sfx.music(false);
  EXPECT_FALSE(sfx.music_playing());
  sfx.set_music_volume(0.9f);
  EXPECT_FALSE(sfx.music_playing()) << "not wanted";
  sfx.music(true);
  EXPECT_TRUE(sfx.music_playing());

  // The loop plays on past its end.
  std::vector<float> block(48000);
  for (int s = 0; s < 26; ++s) mixer.mix(block.data(), block.size());
  EXPECT_TRUE(sfx.music_playing());
  EXPECT_LT(mixer.position(sfx.music_voice()), 2.0 * 16000);
}

TEST(SfxMusic, TonalLayersFollowTheScore) {
  // The tune, bass and chords written out again from the score, note by note, and rendered by
  // their formulas; a wrong note, length, octave or stab time shows as a sample far off.
  const std::map<std::string, double> hz = {
      {"C3", 130.81}, {"D3", 146.83}, {"F3", 174.61}, {"G3", 196.0},  {"D4", 293.66},
      {"E4", 329.63}, {"F4", 349.23}, {"G4", 392.0},  {"A4", 440.0},  {"C5", 523.25},
      {"D5", 587.33}, {"E5", 659.25}, {"F5", 698.46}, {"G5", 783.99},
  };
  const std::string p1 = "E5 1 E5 1 E5 2 E5 1 E5 1 E5 2 E5 1 G5 1 C5 1.5 D5 0.5 E5 4 ";
  const std::string p2 =
      "F5 1 F5 1 F5 1.5 F5 0.5 F5 1 E5 1 E5 1 E5 0.5 E5 0.5 E5 1 D5 1 D5 1 "
      "E5 1 D5 2 G5 2 ";
  const std::string p4 =
      "F5 1 F5 1 F5 1.5 F5 0.5 F5 1 E5 1 E5 1 E5 0.5 E5 0.5 G5 1 G5 1 F5 1 "
      "D5 1 C5 4 ";
  const std::string bass = "C3 C3 C3 C3 F3 C3 D3 G3 C3 C3 C3 C3 F3 C3 G3 C3";
  const std::string chords =
      "E4G4 E4G4 E4G4 E4G4 F4A4 E4G4 D4F4 D4G4 E4G4 E4G4 E4G4 E4G4 F4A4 "
      "E4G4 D4F4 E4G4";
  constexpr double R = 16000.0, beat = 60.0 / 156.0;
  auto frac = [](double x) { return x - std::floor(x); };
  std::vector<double> want(Music::length(), 0.0);
  auto add = [&](double start, double seconds, auto voice) {
    const auto i0 = static_cast<std::size_t>(std::floor(start * R + 1e-7));
    const auto n = static_cast<std::size_t>(std::floor(seconds * R + 1e-7));
    for (std::size_t k = 0; k < n && i0 + k < want.size(); ++k) want[i0 + k] += voice(k / R);
  };

  std::istringstream tune(p1 + p2 + p1 + p4);
  std::string name;
  double beats = 0.0, at = 0.0;
  while (tune >> name >> beats) {
    const double f = hz.at(name), l = std::min(beats * beat, 0.9);
    add(at, l, [&](double t) {
      const double wave = (frac(f * t) < 0.5 ? 0.35 : -0.35) + std::sin(TAU_M * f * t) * 0.65;
      return wave * std::min(t / 0.01, 1.0) * std::max(0.0, 1.0 - t / (l + 0.02)) *
             (0.8 + 0.2 * std::sin(TAU_M * 5.5 * t)) * 0.26;
    });
    at += beats * beat;
  }
  EXPECT_NEAR(at, 64 * beat, 1e-9);
  const auto melody = Music::mix(Music::LAYER_MELODY);
  double worst = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i)
    worst = std::max(worst, std::abs(melody[i] - want[i]));
  EXPECT_LT(worst, 1e-5) << "melody";

  std::fill(want.begin(), want.end(), 0.0);
  std::istringstream roots(bass), stabs(chords);
  for (int b = 0; b < 16; ++b) {
    std::string root, pair;
    ASSERT_TRUE(roots >> root && stabs >> pair);
    const double t0 = b * 4 * beat;
    for (int half = 0; half < 2; ++half) {
      const double fb = hz.at(root) * (half == 0 ? 1.0 : 1.5);  // the root, then its fifth
      add(t0 + half * 2 * beat, 1.6 * beat, [&](double t) {
        return (2 * std::abs(2 * frac(fb * t) - 1) - 1) * 0.22 * std::min(t / 0.01, 1.0) *
               std::max(0.0, 1.0 - t / (1.6 * beat));
      });
    }
    for (double stab : {t0 + beat, t0 + 3 * beat}) {
      for (const std::string& fc : {pair.substr(0, 2), pair.substr(2)}) {
        add(stab, 0.5 * beat,
            [&](double t) { return std::sin(TAU_M * hz.at(fc) * t) * 0.07 * std::exp(-8 * t); });
      }
    }
  }
  const auto low = Music::mix(Music::LAYER_BASS_AND_CHORDS);
  worst = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(low[i] - want[i]));
  EXPECT_LT(worst, 1e-5) << "bass and chords";
}

TEST(SfxMusic, PercussionKeepsTheBeat) {
  // 128 hits, one every half beat, louder on the beat: the loudest sample near each hit's start
  // shows where it lands and how hard.
  const auto perc = Music::mix(Music::LAYER_PERCUSSION);
  constexpr double beat = 60.0 / 156.0;
  const auto hit_len = static_cast<std::size_t>(0.12 * 16000);
  float quiet_max = 0.0f, loud_min = 1.0f;
  for (int h = 0; h < 128; ++h) {
    const auto i0 = static_cast<std::size_t>(std::floor(h * 0.5 * beat * 16000 + 1e-7));
    if (i0 > 0) {
      EXPECT_EQ(perc[i0 - 1], 0.0f) << "silence before hit " << h;
    }
    float peak = 0.0f;
    for (std::size_t k = 0; k < 64; ++k) peak = std::max(peak, std::abs(perc[i0 + k]));
    if (h % 2 == 0) {
      loud_min = std::min(loud_min, peak);
    } else {
      quiet_max = std::max(quiet_max, peak);
    }
    EXPECT_EQ(perc[i0 + hit_len], 0.0f) << "hit " << h << " lasts 0.12 s";
    EXPECT_NE(perc[i0 + hit_len - 1], 0.0f) << "hit " << h;
  }
  EXPECT_GT(loud_min, quiet_max * 1.2f);
  EXPECT_LE(quiet_max, 0.08f * 1.35f);
  EXPECT_LE(loud_min, 0.16f * 1.35f);
}
