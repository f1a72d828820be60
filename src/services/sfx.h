#pragma once
// The sound service. At start-up it takes eleven voices from the mixer (ten for effects, one for
// the music), computes every effect into its buffer and hands the music to a worker thread.
// After that `play(SoundEffect::Deliver, 1.08)` only points the next voice of the pool at a ready
// buffer:
// the pool is used round-robin, so an eleventh overlapping effect cuts off the oldest one, and
// playing never allocates. A page, which has no worker, makes the effects one a frame after its
// first one instead (in their order, so each comes out as it would at start-up), and one that is
// played before its turn is made then: the first menu does not wait for sounds.
//
// The music arrives a moment after start-up: `update()`, called once per frame on the main
// thread, notices the finished loop, gives it to the music voice and starts it if music is
// wanted and not turned all the way down. `Sfx` is also the `VolumeSink` the settings apply
// their volumes to.

#include <array>
#include <cstdint>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/audio/mixer.h"
#include "services/effect_synth.h"
#include "services/music.h"
#include "services/noise_rng.h"
#include "services/volume_sink.h"

namespace tavro {

class Sfx : public VolumeSink {
 public:
  static constexpr int RATE = EFFECT_RATE;
  static constexpr int MUSIC_RATE = Music::RATE;
  static constexpr int POOL_SIZE = 10;
  static constexpr float DEFAULT_MUSIC_VOLUME = 0.55f;
  // Music volume at or below this is off, not merely quiet.
  static constexpr float SILENT = 0.001f;

  // `seed` feeds the effects' noise and the pitch jitter, so a test can ask for the same sounds
  // twice; the game uses the other constructor and hears slightly different noise every run.
  Sfx(eng::Mixer& mixer, std::uint64_t seed);
  explicit Sfx(eng::Mixer& mixer);
  ~Sfx() override;
  Sfx(const Sfx&) = delete;
  Sfx& operator=(const Sfx&) = delete;

  // Plays the effect on the next voice of the pool at `pitch` (jittered by up to 4 % either way)
  // and `vol_db`.
  void play(SoundEffect e, double pitch = 1.0, double vol_db = 0.0);

  // Whether music is wanted. Off stops it at once; on starts it when the loop is ready and the
  // music volume is above silence.
  void music(bool on);
  // 0..1; the music voice plays at 20 log10(v * 0.6) dB, and at or below 0.001 it stops.
  void set_music_volume(float v) override;
  void set_master_volume_db(float db) override;
  void set_master_mute(bool mute) override;

  // Once per frame: takes over the music when its worker has finished.
  void update();
  // Waits for the music worker and takes the loop over at once (tools and tests).
  void wait_for_music();

  bool music_ready() const { return _music_ready; }
  bool music_wanted() const { return _music_wanted; }
  float music_volume() const { return _music_volume; }
  bool music_playing() const { return _mixer.playing(_music_voice); }

  // The effect's buffer (made now if it was not yet); null for `Count`, which is none.
  const eng::Sound* effect(SoundEffect e);
  // The music loop (empty until ready).
  const eng::Sound& music_sound() const { return _music; }

  int next_voice() const { return _next; }
  eng::VoiceId pool_voice(int i) const { return _pool[static_cast<std::size_t>(i)]; }
  eng::VoiceId music_voice() const { return _music_voice; }
  eng::Mixer& mixer() { return _mixer; }

 private:
  // Makes the effects up to `count`, in order, that are not made yet.
  void _make_effects(std::size_t count);
  void _collect_music();
  void _take_music(std::vector<std::int16_t> samples);
  bool _music_may_start() const;
  void _take_stepped();

  eng::Mixer& _mixer;
  NoiseRng _rng;
  std::array<eng::VoiceId, POOL_SIZE> _pool{};
  eng::VoiceId _music_voice = -1;
  int _next = 0;
  std::array<eng::Sound, EFFECTS.size()> _effects;
  std::size_t _effects_made = 0;

  eng::Sound _music;
  bool _music_ready = false;
  bool _music_wanted = false;
  float _music_volume = DEFAULT_MUSIC_VOLUME;
  // The worker's result; valid while the synthesis is pending.
  std::future<std::vector<std::int16_t>> _pending;
  // Without a worker: the loop in the making, a slice a frame (a few milliseconds of a 16 ms
  // frame, so the menu neither waits nor stutters).
  static constexpr double MUSIC_SLICE_S = 0.003;
  std::optional<Music::Synthesis> _stepped;
};

}  // namespace tavro
