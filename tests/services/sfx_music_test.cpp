// The music loop and its hand-over to the music voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "services/music.h"
#include "services/sfx.h"

using tavro::Music;
using tavro::Sfx;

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
