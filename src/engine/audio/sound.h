#pragma once
// A sound in memory: mono signed 16-bit samples at their own rate, optionally looping forward
// from `loop_begin` to `loop_end` for ever. The mixer reads a sound without copying it, so a
// sound must stay alive, and unchanged, while any voice may play it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

struct Sound {
  std::vector<std::int16_t> samples;
  int rate = 22050;
  bool loop = false;
  std::size_t loop_begin = 0;
  std::size_t loop_end = 0;  // one past the last sample of the loop

  double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
  // A loop is only taken when it holds at least one sample inside the buffer.
  bool loops() const { return loop && loop_begin < loop_end && loop_end <= samples.size(); }
};

}  // namespace eng
