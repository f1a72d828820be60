#pragma once
// The main menu, where every way of playing starts: the backdrop picture (clear on the right,
// dark under the column of buttons on the left), the title, the tagline, the choices and the
// version in the top corner, over the night sky. On a phone held sideways the title is smaller
// and the column runs closer to the edges, so the finger-sized choices fit under it; the menu
// builds itself again when the window changes between the two. It only reports which choice was
// pressed; the shell acts on it.

#include "engine/signal.h"
#include "ui/menu_screen.h"

namespace tavro {

// The main menu's choices: two players on this device, online with a friend, practice against
// the bot, the ranking, the settings, the guided first race again.
enum class MenuChoice { Local, Online, Solo, Ranking, Settings, Lesson };

class MainMenu : public MenuScreen {
 public:
  explicit MainMenu(Services services = {});

  eng::Signal<MenuChoice> pick;
  // The back request on the main menu: the player wants to leave the game.
  eng::Signal<> quit;

  void back_request() override { quit.emit(); }
  void layout() override;

 protected:
  void _build() override;

 private:
  bool _short = false;  // built for a phone held sideways
};

}  // namespace tavro
