#include "services/sfx.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <random>
#include <system_error>

namespace tavro {

namespace {

std::uint64_t entropy_seed() {
  std::random_device rd;
  return (std::uint64_t(rd()) << 32) ^ rd();
}

}  // namespace

Sfx::Sfx(eng::Mixer& mixer) : Sfx(mixer, entropy_seed()) {}

Sfx::Sfx(eng::Mixer& mixer, std::uint64_t seed) : _mixer(mixer), _rng(seed) {
  for (auto& v : _pool) v = _mixer.add_voice();
  _music_voice = _mixer.add_voice();

#ifndef __EMSCRIPTEN__
  _make_effects(EFFECTS.size());
#endif

  // The loop takes far longer than the effects; a worker makes it while the first menu shows.
  // A page has no worker to give it: there update() makes it a slice a frame.
#ifdef __EMSCRIPTEN__
  _stepped.emplace();
#else
  try {
    _pending = std::async(std::launch::async, [] { return Music::render(); });
  } catch (const std::system_error&) {
    _take_music(Music::render());  // no thread to spare: make it here rather than never
  }
#endif
}

Sfx::~Sfx() {
  if (_pending.valid()) _pending.wait();
  for (auto v : _pool) _mixer.release_voice(v);
  _mixer.release_voice(_music_voice);
}

void Sfx::_make_effects(std::size_t count) {
  for (; _effects_made < std::min(count, EFFECTS.size()); ++_effects_made) {
    _effects[_effects_made].samples = synth_effect(EFFECTS[_effects_made].effect, _rng);
    _effects[_effects_made].rate = RATE;
  }
}

const eng::Sound* Sfx::effect(SoundEffect e) {
  if (e == SoundEffect::Count) return nullptr;
  const auto i = static_cast<std::size_t>(e);
  _make_effects(i + 1);
  return &_effects[i];
}

void Sfx::play(SoundEffect e, double pitch, double vol_db) {
  const eng::Sound* sound = effect(e);
  if (!sound) return;
  const eng::VoiceId voice = _pool[static_cast<std::size_t>(_next)];
  _next = (_next + 1) % POOL_SIZE;
  const double rate = pitch * _rng.uniform(0.96, 1.04);
  _mixer.start(voice, sound, rate, vol_db);
}

bool Sfx::_music_may_start() const {
  return _music_wanted && _music_ready && _music_volume > SILENT && !_mixer.playing(_music_voice);
}

void Sfx::music(bool on) {
  _music_wanted = on;
  if (!on) {
    _mixer.stop(_music_voice);
    return;
  }
  if (_music_may_start()) _mixer.play(_music_voice, 0);
}

void Sfx::set_music_volume(float v) {
  _music_volume = v;
  _mixer.set_gain_db(_music_voice, 20.0 * std::log10(std::max(v * 0.6, 0.0001)));
  if (v <= SILENT) {
    _mixer.stop(_music_voice);
  } else if (_music_may_start()) {
    _mixer.play(_music_voice, 0);
  }
}

void Sfx::set_master_volume_db(float db) {
  _mixer.set_master_volume_db(db);
}

void Sfx::set_master_mute(bool mute) {
  _mixer.set_mute(mute);
}

void Sfx::update() {
  _make_effects(_effects_made + 1);
  if (_stepped) {
    if (_stepped->step(MUSIC_SLICE_S)) _take_stepped();
    return;
  }
  if (!_pending.valid()) return;
  if (_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  _collect_music();
}

void Sfx::wait_for_music() {
  if (_stepped) return _take_stepped();
  if (!_pending.valid()) return;
  _collect_music();
}

void Sfx::_collect_music() {
  // A worker that ran out of memory must not take the game down with it: the game plays on
  // without music.
  try {
    _take_music(_pending.get());  // get() also forgets the task
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavro: the music could not be made (%s); playing without it\n", e.what());
  }
}

void Sfx::_take_stepped() {
  std::vector<std::int16_t> samples = _stepped->take();
  _stepped.reset();
  _take_music(std::move(samples));
}

void Sfx::_take_music(std::vector<std::int16_t> samples) {
  _music.samples = std::move(samples);
  _music.rate = MUSIC_RATE;
  _music.loop = true;
  _music.loop_begin = 0;
  _music.loop_end = _music.samples.size();
  _music_ready = !_music.samples.empty();
  _mixer.set_sound(_music_voice, &_music);
  set_music_volume(_music_volume);
  if (_music_wanted && _music_volume > SILENT) _mixer.play(_music_voice, 0);
}

}  // namespace tavro
