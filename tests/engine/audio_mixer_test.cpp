/*
 * Drives the mixer with small sounds whose samples are known and compares its output with values
 * worked out by hand. A voice comes from add_voice(), gets a sound through start() and moves on as
 * mix() is called, so the number of frames pulled decides where it stands. Sounds are passed by
 * address and must outlive their playing. The last two tests leave the single thread: one mixes
 * while voices are restarted, the other puts an audio device on the mixer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

using eng::Mixer;
using eng::Sound;

namespace {

// Turns a 16-bit sample into the mixer's float range, where -32768 becomes -1.
constexpr float S = 1.0f / 32768.0f;

// Samples run 1000, 2000, 3000 and so on. From the 33rd on they no longer fit 16 bits and wrap, so
// tests with longer ramps check no more than the first sample.
Sound ramp(int rate, std::size_t n) {
  Sound s;
  s.rate = rate;
  for (std::size_t i = 0; i < n; ++i)
    s.samples.push_back(static_cast<std::int16_t>(1000 * (i + 1)));
  return s;
}

std::vector<float> pull(Mixer& m, std::size_t frames) {
  std::vector<float> out(frames, 123.0f);  // garbage the mixer must overwrite
  m.mix(out.data(), frames);
  return out;
}

}  // namespace

TEST(AudioMixer, PlaysABufferAtPitchOneAndTwo) {
  Mixer m(8000);
  const Sound s = ramp(8000, 8);
  const auto v = m.add_voice();
  ASSERT_GE(v, 0);

  m.start(v, &s, 1.0, 0.0);
  auto out = pull(m, 12);
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(out[k], 1000.0f * (k + 1) * S) << k;
  for (int k = 8; k < 12; ++k) EXPECT_EQ(out[k], 0.0f) << k;
  EXPECT_FALSE(m.playing(v));  // a one-shot sound ends by itself

  m.start(v, &s, 2.0, 0.0);
  out = pull(m, 6);
  // At double pitch every other sample is skipped: 1000, 3000, 5000, 7000, then silence.
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], 1000.0f * (2 * k + 1) * S) << k;
  EXPECT_EQ(out[4], 0.0f);
}

TEST(AudioMixer, ResamplesBetweenRatesByInterpolating) {
  // A sound at half the output rate takes two output samples per sample, the second halfway.
  Mixer m(16000);
  const Sound s = ramp(8000, 4);
  const auto v = m.add_voice();
  m.start(v, &s, 1.0, 0.0);
  const auto out = pull(m, 6);
  const float want[] = {1000, 1500, 2000, 2500, 3000, 3500};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], want[k] * S, 1e-6) << k;
  // Six output frames at 8000 / 16000 advance the voice by three samples.
  EXPECT_NEAR(m.position(v), 3.0, 1e-9);
}

TEST(AudioMixer, GainMasterAndMute) {
  Mixer m(8000);
  const Sound s = ramp(8000, 4);
  const auto a = m.add_voice();
  const auto b = m.add_voice();
  // About -6 dB, which halves the amplitude.
  m.start(a, &s, 1.0, 20.0 * std::log10(0.5));
  auto out = pull(m, 4);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], 500.0f * (k + 1) * S, 1e-6) << k;

  m.set_master_volume_db(20.0 * std::log10(0.25));
  m.start(a, &s, 1.0, 0.0);
  m.start(b, &s, 1.0, 0.0);
  out = pull(m, 4);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], 2 * 1000.0f * (k + 1) * S * 0.25f, 1e-6);

  m.set_mute(true);
  m.start(a, &s, 1.0, 0.0);
  out = pull(m, 2);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_TRUE(m.playing(a));  // muted voices still run their course
  m.set_mute(false);
  out = pull(m, 1);
  // Two muted frames went by, so the third sample is next. Voice b has already run out and adds
  // nothing.
  EXPECT_FLOAT_EQ(out[0], 3000.0f * S * 0.25f);
}

TEST(AudioMixer, LoudSumIsClippedNotWrapped) {
  Mixer m(8000);
  Sound s;
  s.rate = 8000;
  s.samples.assign(4, 30000);
  // Four times 30000 / 32768 is about 3.66, far above full scale.
  for (int i = 0; i < 4; ++i) m.start(m.add_voice(), &s, 1.0, 0.0);
  const auto out = pull(m, 4);
  for (float x : out) EXPECT_EQ(x, 1.0f);
}

TEST(AudioMixer, LoopsForwardOverTheLoopEnd) {
  Mixer m(8000);
  Sound s = ramp(8000, 5);  // 1000 .. 5000
  s.loop = true;
  s.loop_begin = 1;
  // The end is exclusive: index 4, the 5000, is never heard.
  s.loop_end = 4;
  const auto v = m.add_voice();
  m.start(v, &s, 1.0, 0.0);
  const auto out = pull(m, 10);
  const float want[] = {1000, 2000, 3000, 4000, 2000, 3000, 4000, 2000, 3000, 4000};
  for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(out[k], want[k] * S) << k;
  EXPECT_TRUE(m.playing(v));

  // Between the loop's last sample and its first, interpolation takes the loop's start.
  m.start(v, &s, 0.5, 0.0);
  // The eighth frame stands at 3.5. Blending with index 4 instead of the loop's start would give
  // 4500.
  const auto half = pull(m, 8);
  EXPECT_FLOAT_EQ(half[7], 3000.0f * S);  // halfway from 4000 back to 2000
}

TEST(AudioMixer, StartCutsOffWhatTheVoiceWasPlaying) {
  Mixer m(8000);
  const Sound a = ramp(8000, 100);
  Sound b;
  b.rate = 8000;
  b.samples.assign(10, -5000);
  const auto v = m.add_voice();
  m.start(v, &a, 1.0, 0.0);
  pull(m, 50);
  m.start(v, &b, 1.0, 0.0);
  EXPECT_EQ(m.sound(v), &b);
  EXPECT_EQ(m.position(v), 0.0);
  EXPECT_FLOAT_EQ(pull(m, 1)[0], -5000.0f * S);
}

TEST(AudioMixer, BadVoicesAndSoundsAreHarmless) {
  Mixer m(8000);
  const Sound empty;
  // Numbers that add_voice() never returned are ignored.
  m.start(-1, &empty, 1.0, 0.0);
  m.start(7, &empty, 1.0, 0.0);  // never made
  const auto v = m.add_voice();
  m.start(v, &empty, 1.0, 0.0);
  EXPECT_FALSE(m.playing(v));
  m.play(v);
  EXPECT_FALSE(m.playing(v));
  const Sound s = ramp(8000, 4);
  m.start(v, &s, 0.0, NAN);  // a zero rate and a NaN gain: a stuck or noisy voice is worse
  EXPECT_EQ(pull(m, 4)[0], 0.0f);
  // Detaches the sound from the voice, so no pointer to it stays behind in the mixer.
  m.forget(&s);
  EXPECT_EQ(m.sound(v), nullptr);
  EXPECT_FALSE(m.playing(v));

  // Counts from 1 because v already holds a voice. With all taken the next request gets -1, and
  // the released number is the one free to be handed out again.
  for (int i = 1; i < Mixer::MAX_VOICES; ++i) EXPECT_GE(m.add_voice(), 0);
  EXPECT_EQ(m.add_voice(), -1);
  m.release_voice(v);
  EXPECT_EQ(m.add_voice(), v);
}

TEST(AudioMixer, ChangesFromTheGameWhileTheDeviceMixes) {
  // The device's thread mixes while the game restarts voices; every block stays in range.
  Mixer m(48000);
  Sound s;
  s.rate = 22050;
  for (int i = 0; i < 2000; ++i) s.samples.push_back(static_cast<std::int16_t>((i % 200) * 100));
  std::vector<eng::VoiceId> voices;
  for (int i = 0; i < 11; ++i) voices.push_back(m.add_voice());
  std::atomic<bool> stop{false};
  std::atomic<bool> bad{false};
  std::thread device([&] {
    std::vector<float> block(512);
    while (!stop) {
      m.mix(block.data(), block.size());
      for (float x : block)
        if (!(x >= -1.0f && x <= 1.0f)) bad = true;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const auto v = voices[i % voices.size()];
    m.start(v, &s, 0.9 + (i % 5) * 0.05, -(i % 7));
    if (i % 3 == 0) m.stop(voices[(i + 5) % voices.size()]);
  }
  stop = true;
  // The flag is read after the join, when no block is still being mixed.
  device.join();
  EXPECT_FALSE(bad);
}

TEST(AudioDevice, OpensOrStaysSilentWithoutACard) {
  // Under SDL_AUDIODRIVER=dummy the device either opens on the dummy driver or fails cleanly;
  // the mixer goes on working either way.
  Mixer m;
  const Sound s = ramp(48000, 64);
  const auto v = m.add_voice();
  {
    // The inner scope destroys the device before the mixer it refers to.
    eng::AudioDevice dev(m);
    const bool open = dev.open();
    EXPECT_EQ(dev.is_open(), open);
    if (!open) {
      EXPECT_FALSE(dev.error().empty());
    }
    m.start(v, &s, 1.0, 0.0);
    dev.close();
    EXPECT_FALSE(dev.is_open());
  }
  // The device may have moved the voice on by an unknown amount; starting again puts it back at
  // the first sample.
  m.start(v, &s, 1.0, 0.0);
  EXPECT_FLOAT_EQ(pull(m, 1)[0], 1000.0f * S);
}
