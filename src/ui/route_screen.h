#pragma once
// The route screen: local and solo players pick one of the routes here, and solo players their
// role too. Each route is a card with a small drawing of its world, its name, size and the best
// result kept for it. The shell sets `mode` (and, after a "solo_deliver" race, `role`) before
// showing it; a card press reports the route and the role selected at that moment.

#include <array>
#include <string>

#include "engine/signal.h"
#include "engine/ui/button.h"
#include "ui/menu_screen.h"

namespace tavro {

class RouteScreen : public MenuScreen {
 public:
  explicit RouteScreen(Services services = {});

  // "local" or "solo".
  std::string mode = "local";
  // "pilot" or "deliverer"; the local screen always reports "pilot".
  std::string role = "pilot";

  // The card colour of each route theme.
  static eng::Color theme_col(std::string_view theme);

  eng::Signal<int, const std::string&> chosen;

  // The two role buttons ("pilot" first), null on the local screen.
  eng::Button* role_button(const std::string& r) const;
  eng::Button* card(int i) const;

 protected:
  void _build() override;

 private:
  void _set_role(const std::string& r);
  std::unique_ptr<eng::Button> _card(int i);

  struct RoleButton {
    std::string role;
    eng::Button* button = nullptr;
  };
  std::array<RoleButton, 2> _role_btns{};
  std::array<eng::Button*, 3> _cards{};
};

}  // namespace tavro
