/*
 * Each add writes a raw line to the file and folds the same frame into running totals, so line and
 * report need no second pass over the log.
 */
#include "dev/frame_log.h"

namespace tavro {

FrameLog::FrameLog(const char* path) {
  if (path && *path) _file = std::fopen(path, "w");
}

FrameLog::~FrameLog() {
  if (_file) std::fclose(_file);
}

void FrameLog::add(double ms, bool drew, bool photo) {
  if (!_file) return;
  std::fprintf(_file, "%d %.3f %d %d\n", _sum.frames, ms, drew ? 1 : 0, photo ? 1 : 0);
  if (photo && _sum.frames > 0) {
    ++_sum.photos;
    // The index still advances, so worst_at keeps naming the matching line in the file.
    ++_sum.frames;
    return;
  }
  if (_sum.frames == 0) {
    _sum.first_ms = ms;
  } else {
    // The strict comparison keeps the earliest of equally slow frames; worst_at at -1 lets even a
    // 0 ms frame register.
    if (_sum.worst_at < 0 || ms > _sum.worst_ms) _sum.worst_ms = ms, _sum.worst_at = _sum.frames;
    if (ms > BUDGET_MS) ++_sum.over_budget;
  }
  if (drew) {
    ++_sum.drawn;
    _drawn_total += ms;
    _sum.mean_drawn_ms = _drawn_total / _sum.drawn;
  }
  ++_sum.frames;
}

std::string FrameLog::line() const {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "[frames] %d frames, %d drawn (mean %.2f ms): first %.1f ms, worst after it %.1f "
                "ms (frame %d), %d over %.0f ms; %d with a screenshot left out",
                _sum.frames, _sum.drawn, _sum.mean_drawn_ms, _sum.first_ms, _sum.worst_ms,
                _sum.worst_at, _sum.over_budget, BUDGET_MS, _sum.photos);
  return buf;
}

void FrameLog::report() const {
  if (!_file) return;
  std::fflush(_file);
  std::printf("%s\n", line().c_str());
}

}  // namespace tavro
