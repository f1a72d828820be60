/*
 * Builds the whole overlay once, in the constructor: a dimmed backdrop, a centred panel with the
 * action buttons, and a row of switches when settings are at hand. A button press leaves as an
 * `action` carrying the RaceAction; closing the overlay is left to whoever listens. The switches
 * need no listener, as they write straight into the shared Settings and save it.
 */
#include "ui/pause_overlay.h"

#include <functional>
#include <memory>

#include "engine/ui/button.h"
#include "engine/ui/center_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/toggle.h"
#include "services/settings.h"
#include "ui/ui_kit.h"

namespace tavro {

PauseOverlay::PauseOverlay(bool online, Services services) : _kit(services), _online(online) {
  set_full_rect();
  set_mouse_filter(eng::MouseFilter::Ignore);
  set_theme(&_kit.theme());
  auto* dim = add_widget(std::make_unique<eng::ColorRect>(eng::Color{0.03f, 0.05f, 0.15f, 0.6f}));
  dim->set_full_rect();

  auto* centre = add_widget(std::make_unique<eng::CenterBox>());
  centre->set_full_rect();
  auto* panel = centre->add_widget(UiKit::panel());
  auto* col = panel->add_widget(UiKit::vbox(16));
  col->set_min_size({420, 0});
  _title = online ? "MENU" : "PAUSA";
  auto* title = col->add_widget(kit().label(_title, 64, UiKit::YELLOW, 12));
  title->set_text_align(eng::Align::Center);
  if (online) {
    auto* note = col->add_widget(kit().text(ONLINE_NOTE, 20));
    note->set_wrap(true);
    _note = true;
    note->set_text_align(eng::Align::Center);
  }
  // Both lists grow together, so `_actions[i]` belongs to `_buttons[i]`. Online the restart is
  // left out, so index 1 is Menu there and Again offline.
  auto button = [&](const char* text, eng::Color c, RaceAction a) {
    auto* b = col->add_widget(kit().button(text, c));
    b->pressed.connect(tracker(), [this, a] { action.emit(a); });
    _buttons.push_back(b);
    _actions.push_back(a);
  };
  button("CONTINUAR", UiKit::GREEN, RaceAction::Continue);
  if (!online) button("RECOMEÇAR", UiKit::YELLOW, RaceAction::Again);
  button("SAIR DA CORRIDA", UiKit::RED, RaceAction::Menu);

  Settings* st = services.settings;
  // Without settings there is nothing to switch, so `_switches` stays empty.
  if (!st) return;
  auto* row = col->add_widget(UiKit::hbox(14));
  row->set_h_flags(eng::Align::Center);
  auto add_switch = [&](const char* text, bool on, std::function<void(bool)> set) {
    auto* l = row->add_widget(kit().label(text, 24, UiKit::WHITE, 6));
    l->set_v_flags(eng::Align::Center);
    auto* t = row->add_widget(std::make_unique<eng::Toggle>(on));
    t->set_v_flags(eng::Align::Center);
    // `set` runs before save(), so the stored settings already hold the new value.
    t->toggled.connect(tracker(), [st, set = std::move(set)](bool v) {
      set(v);
      st->save();
    });
    _switches.push_back(t);
  };
  // A volume switched back on returns to what it was when switched off.
  auto volume = [st](float Settings::*field, float usual) {
    // Shared, so that copies of the std::function use one remembered value. From 0.6, off keeps
    // 0.6 and writes 0; on writes 0.6 again.
    auto kept = std::make_shared<float>(st->*field > 0.0f ? st->*field : usual);
    return [st, field, kept](bool on) {
      if (!on && st->*field > 0.0f) *kept = st->*field;
      st->*field = on ? *kept : 0.0f;
    };
  };
  add_switch("Som", st->volume > 0.0f, volume(&Settings::volume, Settings::USUAL_VOLUME));
  add_switch("Música", st->music > 0.0f, volume(&Settings::music, Settings::USUAL_MUSIC));
  add_switch("Vibração", st->vibration, [st](bool on) { st->vibration = on; });
}

}  // namespace tavro
