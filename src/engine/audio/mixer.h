#pragma once
// The software mixer behind the audio output. It owns a fixed set of voices; each plays one
// `Sound` at a playback rate (pitch) and a gain in decibels, resampled with linear interpolation
// to the output rate, and the sum passes a master gain and mute.
//
// Threads: `mix()` runs on the audio device's thread while the game changes voices on the main
// thread. Both take the mixer's lock, the game only for the instant a voice changes and the
// device for one block, so a change never lands in the middle of a sample. `mix()` never
// allocates. Tests call `mix()` directly and need no device at all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/audio/sound.h"

namespace eng {

using VoiceId = int;

class Mixer {
 public:
  static constexpr int MAX_VOICES = 32;
  static constexpr int DEFAULT_RATE = 48000;

  explicit Mixer(int rate = DEFAULT_RATE);
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int rate() const { return _rate; }

  // A new silent voice, or -1 when all are taken. Voices are made at start-up and kept.
  VoiceId add_voice();
  // Silences the voice and gives its slot back.
  void release_voice(VoiceId v);

  // Points the voice at `sound` (or nothing) and stops it.
  void set_sound(VoiceId v, const Sound* sound);
  // The one call for a sound effect: sound, rate and gain set together, then played from the
  // start, cutting off whatever the voice was playing.
  void start(VoiceId v, const Sound* sound, double pitch, double gain_db);
  // Plays the voice's sound from sample `from`; nothing when the voice has no sound.
  void play(VoiceId v, std::size_t from = 0);
  void stop(VoiceId v);
  void set_pitch(VoiceId v, double pitch);
  void set_gain_db(VoiceId v, double gain_db);

  bool playing(VoiceId v) const;
  const Sound* sound(VoiceId v) const;
  double pitch(VoiceId v) const;
  double gain_db(VoiceId v) const;
  // Where the voice is in its sound, in samples of the sound.
  double position(VoiceId v) const;
  // Silences and unlinks every voice playing `sound`, before its owner frees it.
  void forget(const Sound* sound);

  void set_master_volume_db(double db);
  void set_mute(bool mute);
  double master_volume_db() const;
  bool muted() const;

  // Writes `frames` mono samples in -1..1 to `out`, advancing every playing voice.
  void mix(float* out, std::size_t frames);

 private:
  struct Voice {
    bool used = false;
    bool playing = false;
    const Sound* sound = nullptr;
    double pitch = 1.0;
    double gain_db = 0.0;
    float gain = 1.0f;
    // Position in the sound as 32.32 fixed point, so a rate ratio of exactly 1 or 2 steps
    // through whole samples with no drift.
    std::uint64_t pos = 0;
    std::uint64_t step = 0;
  };

  bool _valid(VoiceId v) const { return v >= 0 && v < MAX_VOICES && _voices[v].used; }
  void _restep(Voice& voice) const;
  void _mix_voice(Voice& voice, float* out, std::size_t frames);

  const int _rate;
  mutable std::mutex _lock;
  std::array<Voice, MAX_VOICES> _voices{};
  double _master_db = 0.0;
  float _master = 1.0f;
  bool _mute = false;
};

}  // namespace eng
