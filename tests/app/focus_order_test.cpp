// Keys through every screen: Tab reaches each button of the screen in front once, in reading
// order, and the arrows walk the same screen by where its buttons lie.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "rules/race_sim.h"
#include "support/shell_fixture.h"
#include "ui/pause_overlay.h"
#include "ui/results_screen.h"

namespace {

using shell_test::ShellFixture;

eng::KeyEvent key(SDL_Keycode k) {
  eng::KeyEvent e;
  e.key = k;
  e.scancode = SDL_GetScancodeFromKey(k);
  return e;
}

class FocusOrder : public ShellFixture {
 protected:
  // What has focus, as the tests name it: a button's text, else the widget's kind.
  std::string focused() const {
    eng::Widget* w = gui.focus();
    if (!w) return "-";
    if (auto* b = dynamic_cast<eng::Button*>(w)) return b->text().empty() ? "[card]" : b->text();
    if (dynamic_cast<eng::TextEntry*>(w)) return "[entry]";
    if (dynamic_cast<eng::Slider*>(w)) return "[slider]";
    if (dynamic_cast<eng::Toggle*>(w)) return "[toggle]";
    return "[?]";
  }
  std::vector<std::string> walk(SDL_Keycode k, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      gui.key(key(k));
      frame();
      out.push_back(focused());
    }
    return out;
  }
};

TEST_F(FocusOrder, Print) {
  start();
  auto dump = [&](const char* name) {
    frame();
    gui.set_focus(nullptr);
    auto order = walk(SDLK_TAB, int(gui.nav_targets().size()) + 1);
    std::printf("%s TAB:", name);
    for (auto& s : order) std::printf(" | %s", s.c_str());
    std::printf("\n");
    gui.set_focus(nullptr);
    order = walk(SDLK_DOWN, int(gui.nav_targets().size()) + 1);
    std::printf("%s DOWN:", name);
    for (auto& s : order) std::printf(" | %s", s.c_str());
    std::printf("\n");
  };
  dump("menu");
  main->show_routes("local");
  dump("routes local");
  main->show_routes("solo");
  dump("routes solo");
  main->show_online();
  dump("online");
  tap("RANKING");
  main->show_menu();
  frame();
  tap("RANKING");
  dump("ranking");
  main->show_menu();
  frame();
  tap("AJUSTES");
  dump("settings");
}

}  // namespace
