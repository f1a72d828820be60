#include "engine/audio/audio_device.h"

#include <cstddef>

namespace eng {

namespace {
// About 21 ms at 48 kHz: short enough that an effect follows its cause, long enough that a busy
// frame does not starve the card.
constexpr Uint16 BLOCK_FRAMES = 1024;
}  // namespace

AudioDevice::AudioDevice(Mixer& mixer) : _mixer(mixer) {}

AudioDevice::~AudioDevice() {
  close();
}

bool AudioDevice::open() {
  if (_device) return true;
  _error.clear();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    _error = SDL_GetError();
    return false;
  }
  _subsystem = true;

  SDL_AudioSpec want{};
  want.freq = _mixer.rate();
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = BLOCK_FRAMES;
  want.callback = &AudioDevice::_callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (_device == 0) {
    _error = SDL_GetError();
    close();
    return false;
  }
  _channels = have.channels;
  SDL_PauseAudioDevice(_device, 0);
  return true;
}

void AudioDevice::close() {
  if (_device) {
    // Returns only once the callback has finished its last block.
    SDL_CloseAudioDevice(_device);
    _device = 0;
  }
  if (_subsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _subsystem = false;
  }
  _channels = 0;
}

void SDLCALL AudioDevice::_callback(void* self, Uint8* stream, int len) {
  auto* dev = static_cast<AudioDevice*>(self);
  const int channels = dev->_channels > 0 ? dev->_channels : 1;
  auto* out = reinterpret_cast<float*>(stream);
  const std::size_t frames = static_cast<std::size_t>(len) / (sizeof(float) * channels);
  // Mix mono into the front of the block, then spread it over the channels from the back, so no
  // second buffer is needed.
  dev->_mixer.mix(out, frames);
  if (channels > 1) {
    for (std::size_t k = frames; k-- > 0;) {
      const float v = out[k];
      for (int c = channels - 1; c >= 0; --c) out[k * channels + c] = v;
    }
  }
}

}  // namespace eng
