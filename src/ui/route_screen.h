#pragma once
// The route screen: local and solo players pick one of the routes here, and solo players their
// role too. Each route is a card with a small drawing of its world, its name, size and the best
// result kept for it. The shell sets `solo` (and, after a practice race as the deliverer, `role`)
// before showing it; a card press reports the race it starts: the mode (local, or the practice
// race of the role selected at that moment) and the route.

#include <array>
#include <string>

#include "engine/signal.h"
#include "engine/ui/button.h"
#include "game/race_setup.h"
#include "rules/route.h"
#include "ui/menu_screen.h"

namespace tavro {

class RouteScreen : public MenuScreen {
 public:
  explicit RouteScreen(Services services = {});

  // The practice screen (with the role buttons), or the one for two players on one screen.
  bool solo = false;
  // The role a practice race starts with.
  Role role = Role::Pilot;

  eng::Signal<RaceMode, int> chosen;

  // The two role buttons, null on the local screen.
  eng::Button* role_button(Role r) const;
  eng::Button* card(int i) const;

 protected:
  void _build() override;

 private:
  void _set_role(Role r);
  std::unique_ptr<eng::Button> _card(int i);

  struct RoleButton {
    Role role = Role::Pilot;
    eng::Button* button = nullptr;
  };
  std::array<RoleButton, 2> _role_btns{};
  std::array<eng::Button*, Route::COUNT> _cards{};
};

}  // namespace tavro
