#include "ui/settings_screen.h"

#include "engine/ui/center_box.h"
#include "engine/ui/grid.h"
#include "protocol/limits.h"
#include "services/player_name.h"
#include "services/settings.h"
#include "ui/ui_kit.h"

namespace tavro {

SettingsScreen::SettingsScreen(Services services) : MenuScreen(services) {}

std::unique_ptr<eng::Slider> SettingsScreen::_slider(float val, std::function<void(float)> cb) {
  auto s = std::make_unique<eng::Slider>();
  s->set_range(0.0, 1.0, 0.05);
  s->set_value(val);  // before the link: showing the stored value echoes nothing
  s->value_changed.connect(tracker(), [cb](double v) { cb(static_cast<float>(v)); });
  s->set_min_size({380, 44});
  s->set_h_flags(eng::Align::Fill, true);
  s->set_v_flags(eng::Align::Center);
  return s;
}

void SettingsScreen::_build() {
  add_widget(kit().backdrop(0.75f));
  auto center = std::make_unique<eng::CenterBox>();
  _fill_inside(*center, 20);
  auto* panel = center->add_widget(UiKit::panel());
  auto* col = panel->add_widget(UiKit::vbox(22));
  auto* title = col->add_widget(kit().label("AJUSTES", 52, UiKit::YELLOW, 10));
  title->set_text_align(eng::Align::Center);

  Settings* st = _svc.settings;
  auto* grid = col->add_widget(std::make_unique<eng::Grid>(2, 28, 18));
  auto row_label = [&](const char* t) {
    auto* l = grid->add_widget(kit().label(t, 28, UiKit::WHITE, 7));
    l->set_v_flags(eng::Align::Center);
  };

  row_label("Nome");
  auto name = std::make_unique<eng::TextEntry>();
  name->set_max_length(static_cast<int>(protocol::NAME_LEN));
  name->set_text(st ? st->player_name : std::string());
  name->set_min_size({380, 60});
  name->set_h_flags(eng::Align::Fill, true);
  _name = grid->add_widget(std::move(name));

  row_label("Efeitos");
  _effects = grid->add_widget(_slider(st ? st->volume : 0.8f, [st](float v) {
    if (!st) return;
    st->volume = v;
    st->apply();
  }));
  row_label("Música");
  _music = grid->add_widget(_slider(st ? st->music : 0.55f, [st](float v) {
    if (!st) return;
    st->music = v;
    st->apply();
  }));
  row_label("Vibração");
  auto vib = std::make_unique<eng::Toggle>(st ? st->vibration : true);
  vib->set_h_flags(eng::Align::Begin);
  vib->set_v_flags(eng::Align::Center);
  vib->toggled.connect(tracker(), [st](bool on) {
    if (st) st->vibration = on;
  });
  _vibration = grid->add_widget(std::move(vib));

  auto* buttons = col->add_widget(UiKit::hbox(16));
  _save_btn = buttons->add_widget(kit().button("SALVAR", UiKit::GREEN, 30, 76));
  _save_btn->set_h_flags(eng::Align::Fill, true);
  _save_btn->pressed.connect(tracker(), [this] { _save(); });
  auto* about_btn = buttons->add_widget(kit().button("SOBRE", UiKit::NAVY2, 30, 76));
  about_btn->pressed.connect(tracker(), [this] { about.emit(); });
  add_widget(std::move(center));
}

void SettingsScreen::_save() {
  bool ok = false;
  if (Settings* st = _svc.settings) {
    // The volumes and the switch are already set; a changed name saves them along with it.
    ok = (_name && save_player_name(_name->text(), *st, _svc.net)) || st->save();
  }
  saved.emit(ok);
  closed.emit();
}

}  // namespace tavro
