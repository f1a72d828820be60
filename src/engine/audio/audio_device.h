#pragma once
// The sound card end of the mixer. `open()` starts SDL's audio device and has its callback pull
// blocks from a `Mixer`; when there is no device (a headless machine, SDL_AUDIODRIVER=dummy
// without a dummy driver, a sound server that refuses) `open()` returns false and the game goes
// on silently: voices still start and stop, nothing is heard.
//
// The device runs at the mixer's rate in 32-bit float; SDL converts to whatever the card wants.
// Close the device (or destroy this object) before the mixer, and before freeing sounds a voice
// may still be playing.

#include <SDL.h>

#include <string>

#include "engine/audio/mixer.h"

namespace eng {

class AudioDevice {
 public:
  explicit AudioDevice(Mixer& mixer);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // True when a device is playing the mixer's output.
  bool open();
  void close();
  bool is_open() const { return _device != 0; }
  // Why the last `open()` failed, for a diagnostic line.
  const std::string& error() const { return _error; }
  int channels() const { return _channels; }

 private:
  static void SDLCALL _callback(void* self, Uint8* stream, int len);

  Mixer& _mixer;
  SDL_AudioDeviceID _device = 0;
  bool _subsystem = false;
  int _channels = 0;
  std::string _error;
};

}  // namespace eng
