#pragma once
// The main menu, where every way of playing starts: the backdrop picture (clear on the right,
// dark under the column of buttons on the left), the title, the tagline, the five choices and the
// version in the corner. It only reports which choice was pressed; the shell acts on it.

#include <string>

#include "engine/signal.h"
#include "ui/menu_screen.h"

namespace tavro {

class MainMenu : public MenuScreen {
 public:
  explicit MainMenu(Services services = {});

  // "local", "online", "solo", "ranking" or "settings".
  eng::Signal<const std::string&> pick;
  // The back request on the main menu: the player wants to leave the game.
  eng::Signal<> quit;

  void back_request() override { quit.emit(); }

 protected:
  void _build() override;
};

}  // namespace tavro
