/*
 * Builds its row of buttons anew for each state it is given: show and show_leave_only first clear
 * the row, then add what applies, left to right. Buttons and controls are appended in pairs, so
 * one index serves both lists. A press emits its control and changes nothing here, so the lit
 * speed moves when the owner calls show again.
 */
#include "ui/watch_bar.h"

#include "engine/ui/button.h"

namespace tavro {

WatchBar::WatchBar(Services services) : _kit(services) {
  set_full_rect();
  set_mouse_filter(eng::MouseFilter::Ignore);
  set_theme(&_kit.theme());
  _row = add_widget(UiKit::hbox(12));
  _row->set_mouse_filter(eng::MouseFilter::Ignore);
  show(false, 1, false);
}

void WatchBar::show(bool paused, int speed, bool over) {
  _clear();
  // At the end there is nothing left to pause.
  if (!over) _add(paused ? RESUME : PAUSE, UiKit::GREEN, WatchControl::Pause);
  _add("1x", speed == 1 ? UiKit::YELLOW : UiKit::NAVY2, WatchControl::Speed1);
  _add("2x", speed == 2 ? UiKit::YELLOW : UiKit::NAVY2, WatchControl::Speed2);
  _add(LEAVE, UiKit::RED, WatchControl::Leave);
}

void WatchBar::show_leave_only() {
  _clear();
  _add(LEAVE, UiKit::RED, WatchControl::Leave);
}

void WatchBar::_clear() {
  // The row owns the buttons and _buttons only points at them, so the lists are emptied along with
  // it.
  _row->free_children();
  _buttons.clear();
  _controls.clear();
}

void WatchBar::_add(const char* text, eng::Color col, WatchControl c) {
  auto* b = _row->add_widget(_kit.button(text, col, 24, 60));
  b->set_min_size({c == WatchControl::Pause ? 200.0f : 96.0f, 60});
  b->pressed.connect(tracker(), [this, c] { pressed.emit(c); });
  _buttons.push_back(b);
  _controls.push_back(c);
}

eng::Rect WatchBar::covered() const {
  return _row->global_transform().apply(eng::Rect{{0, 0}, _row->size()});
}

void WatchBar::layout() {
  // In a 1280 by 720 view without insets, a row needing 400 by 60 lands at x 440, y 640.
  const UiKit::Margins m = UiKit::safe_margins(*this);
  const eng::Vec2 need = _row->min_size();
  const eng::Vec2 sz = size();
  // Centred low, clear of the names at the bottom corners.
  _row->set_rect({sz.x * 0.5f - need.x * 0.5f, sz.y - m.b - need.y - 20, need.x, need.y});
}

}  // namespace tavro
