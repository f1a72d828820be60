/*
 * Keeps a fixed table of voices and sums the playing ones into a block of mono float samples.
 * Control calls edit a voice under the lock; `mix()` takes the same lock, so a block sees each
 * voice either before or after an edit. Whatever changes a voice's sound or pitch also goes
 * through `_restep()`, because the mixing loop reads only the derived step and linear gain, not
 * the pitch or decibels.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr double FIXED_ONE = 4294967296.0;  // 2^32
constexpr std::uint64_t FRACTION_MASK = 0xffffffffull;
constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;
// Beyond these a rate is a mistake, not a pitch; holding it here keeps a voice from freezing
// (rate 0) or skipping its whole sound in one step.
constexpr double MIN_PITCH = 1.0 / 64.0;
constexpr double MAX_PITCH = 64.0;

float db_to_gain(double db) {
  // Infinities and NaN give silence, so minus infinity dB works as "off". Otherwise 0 dB gives 1,
  // -20 dB gives 0.1 and +20 dB gives 10.
  if (!std::isfinite(db)) return 0.0f;
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

}  // namespace

Mixer::Mixer(int rate) : _rate(rate > 0 ? rate : DEFAULT_RATE) {}

// Takes the lowest free slot and resets it to defaults. The id is the slot index, so a released id
// can come back for a new voice.
VoiceId Mixer::add_voice() {
  std::lock_guard lock(_lock);
  for (int i = 0; i < MAX_VOICES; ++i) {
    if (!_voices[i].used) {
      _voices[i] = Voice{};
      _voices[i].used = true;
      return i;
    }
  }
  return -1;
}

void Mixer::release_voice(VoiceId v) {
  std::lock_guard lock(_lock);
  if (_valid(v)) _voices[v] = Voice{};
}

// Works out how far the voice moves per output sample, in 32.32 fixed point; the caller holds the
// lock. A 22050 Hz sound at pitch 2 on a 44100 Hz mixer has ratio 1, a step of 2^32. Step 0 is
// reserved for "cannot play", which `mix()` skips, hence the floor of 1 for real sounds.
void Mixer::_restep(Voice& voice) const {
  if (!voice.sound || voice.sound->rate <= 0) {
    voice.step = 0;
    return;
  }
  double pitch = std::isfinite(voice.pitch) ? std::clamp(voice.pitch, MIN_PITCH, MAX_PITCH) : 1.0;
  double ratio = pitch * voice.sound->rate / _rate;
  voice.step =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(ratio * FIXED_ONE)));
}

void Mixer::set_sound(VoiceId v, const Sound* sound) {
  std::lock_guard lock(_lock);
  if (!_valid(v)) return;
  Voice& voice = _voices[v];
  voice.sound = sound;
  voice.playing = false;
  voice.pos = 0;
  // The step depends on the new sound's own rate, so it must follow the assignment; pitch and gain
  // carry over.
  _restep(voice);
}

void Mixer::start(VoiceId v, const Sound* sound, double pitch, double gain_db) {
  // The power is computed before locking, to keep the time the audio thread may wait short.
  const float gain = db_to_gain(gain_db);
  std::lock_guard lock(_lock);
  if (!_valid(v)) return;
  Voice& voice = _voices[v];
  voice.sound = sound;
  voice.pitch = pitch;
  voice.gain_db = gain_db;
  voice.gain = gain;
  voice.pos = 0;
  _restep(voice);
  voice.playing = sound && !sound->samples.empty();
}

void Mixer::play(VoiceId v, std::size_t from) {
  std::lock_guard lock(_lock);
  if (!_valid(v)) return;
  Voice& voice = _voices[v];
  // A start at or past the end is ignored and leaves the voice as it was, even if it is playing.
  if (!voice.sound || from >= voice.sound->samples.size()) return;
  voice.pos = static_cast<std::uint64_t>(from) << 32;
  voice.playing = true;
}

void Mixer::stop(VoiceId v) {
  std::lock_guard lock(_lock);
  if (_valid(v)) _voices[v].playing = false;
}

void Mixer::set_pitch(VoiceId v, double pitch) {
  std::lock_guard lock(_lock);
  if (!_valid(v)) return;
  _voices[v].pitch = pitch;
  _restep(_voices[v]);
}

void Mixer::set_gain_db(VoiceId v, double gain_db) {
  const float gain = db_to_gain(gain_db);
  std::lock_guard lock(_lock);
  if (!_valid(v)) return;
  _voices[v].gain_db = gain_db;
  _voices[v].gain = gain;
}

bool Mixer::playing(VoiceId v) const {
  std::lock_guard lock(_lock);
  return _valid(v) && _voices[v].playing;
}

const Sound* Mixer::sound(VoiceId v) const {
  std::lock_guard lock(_lock);
  return _valid(v) ? _voices[v].sound : nullptr;
}

double Mixer::pitch(VoiceId v) const {
  std::lock_guard lock(_lock);
  return _valid(v) ? _voices[v].pitch : 0.0;
}

double Mixer::gain_db(VoiceId v) const {
  std::lock_guard lock(_lock);
  return _valid(v) ? _voices[v].gain_db : 0.0;
}

double Mixer::position(VoiceId v) const {
  std::lock_guard lock(_lock);
  return _valid(v) ? double(_voices[v].pos) / FIXED_ONE : 0.0;
}

// Once this returns, `mix()` can no longer read the sound, since the unlinking waits for any block
// in progress. The slots stay taken and keep their pitch and gain.
void Mixer::forget(const Sound* sound) {
  std::lock_guard lock(_lock);
  for (auto& voice : _voices) {
    if (voice.sound == sound) {
      voice.sound = nullptr;
      voice.playing = false;
    }
  }
}

void Mixer::set_master_volume_db(double db) {
  const float gain = db_to_gain(db);
  std::lock_guard lock(_lock);
  _master_db = db;
  _master = gain;
}

void Mixer::set_mute(bool mute) {
  std::lock_guard lock(_lock);
  _mute = mute;
}

double Mixer::master_volume_db() const {
  std::lock_guard lock(_lock);
  return _master_db;
}

bool Mixer::muted() const {
  std::lock_guard lock(_lock);
  return _mute;
}

// Adds one voice into `out` without clearing it. Needs the lock held, a sound set and a nonzero
// step.
void Mixer::_mix_voice(Voice& voice, float* out, std::size_t frames) {
  const Sound& s = *voice.sound;
  const std::int16_t* data = s.samples.data();
  const std::size_t size = s.samples.size();
  const bool loops = s.loops();
  const std::uint64_t loop_end = static_cast<std::uint64_t>(s.loop_end) << 32;
  const std::uint64_t loop_len = static_cast<std::uint64_t>(s.loop_end - s.loop_begin) << 32;
  const float gain = voice.gain * SAMPLE_SCALE;
  std::uint64_t pos = voice.pos;

  for (std::size_t k = 0; k < frames; ++k) {
    std::size_t i = static_cast<std::size_t>(pos >> 32);
    if (i >= size) {  // only a one-shot sound gets here: it has ended
      voice.playing = false;
      break;
    }
    std::size_t next = i + 1;
    float b = 0.0f;  // past the end of a one-shot sound it fades to silence
    // The last sample of a loop blends towards the loop's first, so the seam is interpolated like
    // any other pair.
    if (loops && next >= s.loop_end) {
      b = data[s.loop_begin];
    } else if (next < size) {
      b = data[next];
    }
    // At position 2.25 with samples 100 and 200 around it, `frac` is 0.25 and the value 125.
    const float a = data[i];
    const float frac = static_cast<float>(pos & FRACTION_MASK) * (1.0f / 4294967296.0f);
    out[k] += (a + (b - a) * frac) * gain;
    pos += voice.step;
    // Subtracting the loop length keeps the fraction: with a loop from 10 to 20, position 20.5
    // becomes 10.5. It repeats because one step can span several short loops.
    if (loops) {
      while (pos >= loop_end) pos -= loop_len;
    }
  }
  voice.pos = pos;
}

void Mixer::mix(float* out, std::size_t frames) {
  std::fill(out, out + frames, 0.0f);
  std::lock_guard lock(_lock);
  for (auto& voice : _voices) {
    if (!voice.used || !voice.playing || !voice.sound || voice.step == 0) continue;
    _mix_voice(voice, out, frames);
  }
  // Master gain and mute apply after the voices have advanced, so muted sounds keep their time.
  // The clamp comes last because voices add up: two at 0.7 sum to 1.4, held to 1.
  const float master = _mute ? 0.0f : _master;
  for (std::size_t k = 0; k < frames; ++k) out[k] = std::clamp(out[k] * master, -1.0f, 1.0f);
}

}  // namespace eng
