// Playing effects on the pool of ten voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/mixer.h"
#include "services/sfx.h"

using tavro::Sfx;
using E = tavro::SoundEffect;

namespace {

// Checks how effects are handed out over the ten pool voices and what reaches the mixer. The tests
// share a fixture that gives each test a new mixer and player, so the pool starts at voice 0.
// Calls to play go through the player, and the results are read back from the mixer by voice:
// sound, position, gain and pitch.
class SfxPlay : public ::testing::Test {
 protected:
  // Declared before the player, which is constructed from it; members are initialised in this
  // order and destroyed in reverse.
  eng::Mixer mixer;
  Sfx sfx{mixer, 42};
};

}  // namespace

TEST_F(SfxPlay, EleventhCallReusesTheFirstVoice) {
  for (int i = 0; i < 10; ++i) {
    sfx.play(tavro::EFFECTS[static_cast<std::size_t>(i)].effect);
    // The tenth play (i = 9) gives 10 % 10 = 0, so the next one lands on voice 0 again.
    EXPECT_EQ(sfx.next_voice(), (i + 1) % 10);
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(mixer.sound(sfx.pool_voice(i)), sfx.effect(tavro::EFFECTS[i].effect)) << i;
    EXPECT_TRUE(mixer.playing(sfx.pool_voice(i)));
  }
  // Moves voice 0 off its start; otherwise the position of 0 checked after the eleventh play would
  // not prove a restart.
  std::vector<float> block(100);
  mixer.mix(block.data(), block.size());
  ASSERT_GT(mixer.position(sfx.pool_voice(0)), 0.0);

  sfx.play(E::Bell, 1.0, -6.0);  // the eleventh: the first voice's "click" is cut off
  EXPECT_EQ(sfx.next_voice(), 1);
  EXPECT_EQ(mixer.sound(sfx.pool_voice(0)), sfx.effect(E::Bell));
  EXPECT_EQ(mixer.position(sfx.pool_voice(0)), 0.0);
  EXPECT_DOUBLE_EQ(mixer.gain_db(sfx.pool_voice(0)), -6.0);
  EXPECT_EQ(mixer.sound(sfx.pool_voice(1)), sfx.effect(E::Throw));  // the rest play on
  EXPECT_NE(sfx.music_voice(), sfx.pool_voice(0));
}

TEST_F(SfxPlay, EachEffectIsSpelledOnceAndOtherNamesAreNone) {
  for (const tavro::EffectSpec& e : tavro::EFFECTS)
    EXPECT_EQ(tavro::parse_effect(e.name), e.effect);
  // Matching is exact: case, a missing letter, a trailing space or a newline each make the name
  // unknown.
  for (const char* bad : {"", "Click", "clic", "click ", "music", "deliver\n"})
    EXPECT_FALSE(tavro::parse_effect(bad)) << bad;
  // The count of the effects is none of them: it plays nothing and leaves the pool as it was.
  sfx.play(E::Count);
  EXPECT_EQ(sfx.next_voice(), 0);
  EXPECT_EQ(sfx.effect(E::Count), nullptr);
}

TEST_F(SfxPlay, PitchIsJitteredByUpToFourPercent) {
  std::vector<double> rates;
  // Ten plays fill each voice once, so voice i still holds the pitch of play i.
  for (int i = 0; i < 10; ++i) {
    sfx.play(E::Deliver, 1.2);
    rates.push_back(mixer.pitch(sfx.pool_voice(i)));
  }
  for (double r : rates) {
    // With a base of 1.2 the range is 1.152 to 1.248.
    EXPECT_GE(r, 1.2 * 0.96);
    EXPECT_LE(r, 1.2 * 1.04);
  }
  EXPECT_NE(rates[0], rates[1]);
}

TEST_F(SfxPlay, AnEffectReachesTheOutput) {
  sfx.set_master_volume_db(0.0f);
  sfx.play(E::Bell, 1.0, 0.0);
  std::vector<float> block(2000);
  mixer.mix(block.data(), block.size());
  float peak = 0.0f;
  for (float x : block) peak = std::max(peak, std::abs(x));
  EXPECT_GT(peak, 0.2f);
  sfx.set_master_mute(true);
  // The block still holds the bell from the first mix, so zeros here also show that muted mixing
  // overwrites it.
  mixer.mix(block.data(), block.size());
  for (float x : block) ASSERT_EQ(x, 0.0f);
}
