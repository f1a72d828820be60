/*
 * Gives the menu screens their common start: `scene_changed` runs the subclass's `_build` the
 * first time there is a scene, and the other helpers supply its margins, title bar and sounds.
 */
#include "ui/menu_screen.h"

#include "services/sfx.h"
#include "ui/ui_kit.h"

namespace tavro {

MenuScreen::MenuScreen(Services services) : _svc(services), _kit(services) {
  set_full_rect();
  set_theme(&_kit.theme());
  // A screen that rebuilds part of itself (the lobby on the server's news) keeps its focus.
  set_nav_scope(true);
}

void MenuScreen::scene_changed() {
  if (!scene() || _built) return;
  // Set before `_build`, not after: code that `_build` calls may ask `built()`, as
  // `OnlineLobby::refresh` does, and would return without building anything.
  _built = true;
  _build();
}

void MenuScreen::_fill_inside(eng::Widget& w, float edge) const {
  const UiKit::Margins m = UiKit::safe_margins(*this);
  w.set_anchors(0, 0, 1, 1);
  w.set_offsets(edge + m.l, edge + m.t, -(edge + m.r), -(edge + m.b));
}

eng::HBox* MenuScreen::_title_bar(eng::BoxContainer& frame, const std::string& title) {
  auto* bar = frame.add_widget(UiKit::hbox(18));
  bar->set_mouse_filter(eng::MouseFilter::Ignore);
  auto* voltar = bar->add_widget(kit().button("VOLTAR", UiKit::NAVY2, 24, 62));
  voltar->set_h_flags(eng::Align::Begin);
  voltar->pressed.connect(tracker(), [this] { _back_pressed(); });
  auto* label = bar->add_widget(kit().label(title, 44, UiKit::YELLOW, 10));
  label->set_h_flags(eng::Align::Fill, true);
  label->set_v_flags(eng::Align::Center);
  return bar;
}

void MenuScreen::_play(SoundEffect effect) const {
  // The sound service is optional; without it the screen is silent.
  if (_svc.sfx) _svc.sfx->play(effect);
}

}  // namespace tavro
