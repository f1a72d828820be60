/*
 * Lets gui tests run without an app or SDL events: widgets go straight into a scene, and the
 * helpers build pointer events and hand them to the gui at once. Each event is handled before the
 * helper returns, and its result tells whether the gui took it. Layout is not run by the helpers.
 */
#pragma once
// A scene with a gui and no window, a theme on the body font, and short-hands that send the gui
// the pointer events a finger or the mouse would.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scene.h"
#include "engine/text/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/theme.h"
#include "engine/ui/widget.h"

namespace ui_test {

class UiFixture : public ::testing::Test {
 protected:
  UiFixture() {
    static std::unique_ptr<eng::Font> font =
        eng::Font::load(std::string(TAVRO_SOURCE_DIR) + "/assets/fonts/Nunito.ttf").font;
    theme.default_font = {font.get(), 800};
    theme.default_font_size = 22;
    gui.set_theme(&theme);
    scene.set_view_size({1280, 720});
  }

  template <class T, class... Args>
  T* add(Args&&... args) {
    return scene.root().add<T>(std::forward<Args>(args)...);
  }

  bool send(eng::PointerEvent::Kind kind, eng::Vec2 pos, int touch = 0) {
    eng::PointerEvent e;
    e.kind = kind;
    e.pos = pos;
    e.touch = touch;
    // Motion counts as pressed too, so move() is a drag; hovering with no button down needs an
    // event built by hand.
    e.pressed = kind != eng::PointerEvent::Kind::Up;
    return gui.pointer(e);
  }
  bool press(eng::Vec2 p, int touch = 0) { return send(eng::PointerEvent::Kind::Down, p, touch); }
  bool move(eng::Vec2 p, int touch = 0) { return send(eng::PointerEvent::Kind::Motion, p, touch); }
  bool release(eng::Vec2 p, int touch = 0) { return send(eng::PointerEvent::Kind::Up, p, touch); }
  void tap(eng::Vec2 p, int touch = 0) { press(p, touch), release(p, touch); }
  bool wheel(eng::Vec2 p, float dy) {
    eng::PointerEvent e;
    e.kind = eng::PointerEvent::Kind::Wheel;
    e.pos = p;
    // No finger is involved, so the wheel uses -1 where presses use 0 and up.
    e.touch = -1;
    e.wheel = {0, dy};
    return gui.pointer(e);
  }

  eng::Scene scene;
  // Declared after the scene it refers to, so it is built later and destroyed earlier.
  eng::Gui gui{scene};
  eng::Theme theme;
};

}  // namespace ui_test
