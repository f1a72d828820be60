#pragma once
// An on/off switch: a rounded track with a knob that sits right when on. A press and release
// inside flips it and fires `toggled`; setting it by hand fires nothing, so a screen can show a
// stored setting without echoing it back; Enter, Space or a pad's A flip it while it has focus.
// Colours come from the theme (`Theme::Toggle`).

#include "engine/signal.h"
#include "engine/ui/widget.h"

namespace eng {

class Toggle : public Widget {
 public:
  explicit Toggle(bool on = false);

  void set_on(bool on);
  bool on() const { return _on; }

  Signal<bool> toggled;

  bool pointer_input(const UiPointer& e) override;
  void pointer_cancelled() override { _down = false; }
  bool activate() override;

 protected:
  Vec2 content_min_size() const override { return {64, 36}; }
  void draw(Canvas& c) override;
  bool takes_nav() const override { return true; }

 private:
  bool _on = false;
  bool _down = false;
};

}  // namespace eng
