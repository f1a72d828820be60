#include "ui/menu_screen.h"

#include "services/sfx.h"
#include "ui/ui_kit.h"

namespace tavro {

MenuScreen::MenuScreen(Kind kind, Services services) : _svc(services), _kind(kind) {
  set_full_rect();
}

void MenuScreen::scene_changed() {
  if (!scene() || _built) return;
  _built = true;
  _build();
}

void MenuScreen::_fill_inside(eng::Widget& w, float edge) const {
  const UiKit::Margins m = UiKit::safe_margins(*this);
  w.set_anchors(0, 0, 1, 1);
  w.set_offsets(edge + m.l, edge + m.t, -(edge + m.r), -(edge + m.b));
}

void MenuScreen::_play(const char* effect) const {
  if (_svc.sfx) _svc.sfx->play(effect);
}

}  // namespace tavro
