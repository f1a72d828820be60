#pragma once
// The controls of a watched race, along the bottom of the screen over the HUD: pause (or go on),
// normal or double speed (the one playing is lit) and leave. Each press comes out once as
// `pressed(control)`; the race answers with `show`, so the buttons always say how it plays.

#include <vector>

#include "engine/signal.h"
#include "engine/ui/box_container.h"
#include "engine/ui/widget.h"
#include "game/race_ui.h"
#include "services/services.h"
#include "ui/ui_kit.h"

namespace eng {
class Button;
}

namespace tavro {

class WatchBar : public eng::Widget {
 public:
  static constexpr const char* PAUSE = "PAUSAR";
  static constexpr const char* RESUME = "CONTINUAR";
  static constexpr const char* LEAVE = "SAIR";

  explicit WatchBar(Services services = {});

  // How the race plays now; builds the buttons again.
  void show(bool paused, int speed, bool over);
  // A race that cannot go on: leaving is all there is.
  void show_leave_only();
  const std::vector<eng::Button*>& buttons() const { return _buttons; }
  // The control of each button, in the order of `buttons()`.
  const std::vector<WatchControl>& controls() const { return _controls; }

  // Where the buttons are, in view units.
  eng::Rect covered() const;

  eng::Signal<WatchControl> pressed;

  void layout() override;

 private:
  void _clear();
  void _add(const char* text, eng::Color col, WatchControl c);

  UiKit _kit;
  eng::HBox* _row = nullptr;
  std::vector<eng::Button*> _buttons;
  std::vector<WatchControl> _controls;
};

}  // namespace tavro
