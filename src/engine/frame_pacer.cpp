#include "engine/frame_pacer.h"

#include <algorithm>

namespace eng {

FramePacer::FramePacer(double period, bool vsync)
    : _period(std::clamp(period, 1.0 / 480.0, 1.0)), _vsync(vsync) {}

double FramePacer::delay(double start, double now, bool drew) {
  if (_vsync && drew) {
    // A present that waited makes frames last about a period; many much shorter ones in a row
    // mean it never waits.
    _quick = now - start < _period * 0.5 ? _quick + 1 : 0;
    if (_quick >= QUICK_FRAMES) _vsync = false;
    if (_vsync) {
      _deadline = now;
      return 0.0;
    }
  }
  if (_deadline < 0.0 || now - _deadline > _period) _deadline = start;
  _deadline += _period;
  return std::max(0.0, _deadline - now);
}

}  // namespace eng
