#pragma once
// The main menu, where every way of playing starts: the backdrop picture (clear on the right,
// dark under the column of buttons on the left), the title, the tagline, the five choices and the
// version in the corner. It only reports which choice was pressed; the shell acts on it.

#include "engine/signal.h"
#include "ui/menu_screen.h"

namespace tavro {

// The main menu's choices: two players on this device, online with a friend, practice against
// the bot, the ranking, the settings.
enum class MenuChoice { Local, Online, Solo, Ranking, Settings };

class MainMenu : public MenuScreen {
 public:
  explicit MainMenu(Services services = {});

  eng::Signal<MenuChoice> pick;
  // The back request on the main menu: the player wants to leave the game.
  eng::Signal<> quit;

  void back_request() override { quit.emit(); }

 protected:
  void _build() override;
};

}  // namespace tavro
