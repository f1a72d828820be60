#pragma once
// Where the player's volumes go. `Settings` knows the numbers and the sound service knows the
// output; this small interface lets the app hand the one to the other without either library
// linking the other.

namespace tavro {

class VolumeSink {
 public:
  virtual ~VolumeSink() = default;
  // Gain of the whole output, music included, in decibels.
  virtual void set_master_volume_db(float db) = 0;
  virtual void set_master_mute(bool mute) = 0;
  // The music's own volume, 0..1, applied on top of the master volume.
  virtual void set_music_volume(float v) = 0;
};

}  // namespace tavro
