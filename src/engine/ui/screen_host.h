#pragma once
// The place where one screen at a time lives. Switching hands over the new screen at once (it
// covers the host) and frees the old one at the end of the frame, so the handler of a button on
// the old screen may switch screens and still return into a live object. The old screen is hidden
// and deaf from the moment of the switch.

#include <memory>

#include "engine/ui/widget.h"

namespace eng {

class ScreenHost : public Widget {
 public:
  ScreenHost();

  // Null leaves no screen. Returns the new screen.
  Widget* set_screen(std::unique_ptr<Widget> screen);
  Widget* screen() const { return _screen; }

 private:
  Widget* _screen = nullptr;
};

}  // namespace eng
