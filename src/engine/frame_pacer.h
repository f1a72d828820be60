#pragma once
// Keeps a frame loop to the display's rate without spinning. After each frame the loop asks how
// long to sleep. A renderer whose present waits for the display needs no sleep after a drawn
// frame; the pacer trusts that only while presenting is seen to take time, since some drivers
// report vsync and never wait (SDL's software renderer always reports it). Frames that drew
// nothing (a screen at rest) have no present to wait on and always sleep out their period.
//
// Deadlines follow one another a period apart, so sleeps that wake a little late do not add up;
// a loop that fell more than a period behind starts afresh instead of rushing to catch up.

namespace eng {

class FramePacer {
 public:
  // `period` in seconds; `vsync`: the renderer says its present waits for the display.
  FramePacer(double period, bool vsync);

  // A frame that began at `start` ended at `now` (seconds on one steady clock); `drew` tells
  // whether it presented. Returns the seconds to sleep before the next frame.
  double delay(double start, double now, bool drew);

  double period() const { return _period; }
  // Presenting has been seen to wait for the display.
  bool trusting_vsync() const { return _vsync; }

  // Drawn frames in a row that must finish well inside a period before vsync is doubted.
  static constexpr int QUICK_FRAMES = 30;

 private:
  double _period;
  bool _vsync;
  int _quick = 0;
  double _deadline = -1.0;
};

}  // namespace eng
