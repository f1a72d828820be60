#pragma once
// A log of how long each frame's work took, to find the frames a player would see stutter: one
// line a frame ("index milliseconds drew photo") in a file, and a summary of the slowest at the
// end. A frame that saved a screenshot is logged but left out of the summary: no player has it.

#include <cstdio>
#include <string>

namespace tavro {

class FrameLog {
 public:
  struct Summary {
    int frames = 0;
    int drawn = 0;
    double first_ms = 0;       // the first frame, which lays out and uploads everything
    double worst_ms = 0;       // the slowest after the first
    int worst_at = -1;         // and its index
    int over_budget = 0;       // frames after the first over BUDGET_MS
    int photos = 0;            // frames that saved a screenshot, left out of the rest
    double mean_drawn_ms = 0;  // the frames that drew
  };
  static constexpr double BUDGET_MS = 33.0;

  // No path (null or empty), or one that cannot be written: a log that keeps nothing.
  explicit FrameLog(const char* path);
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  bool open() const { return _file != nullptr; }
  void add(double ms, bool drew, bool photo = false);
  const Summary& summary() const { return _sum; }
  // The summary as one line.
  std::string line() const;
  // That line on standard output, when the log is open.
  void report() const;

 private:
  std::FILE* _file = nullptr;
  Summary _sum;
  double _drawn_total = 0;
};

}  // namespace tavro
