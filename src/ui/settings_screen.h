#pragma once
// The settings screen: the player's name, the two volumes and vibration, in one panel. The
// volumes and the switch act at once, so a slider is heard while it moves; the name waits for
// "SALVAR", which stores everything, tells the server a changed name and reports `closed`. Leaving
// by the back request (`back`) skips the save: the name typed is lost, the volumes stay set for the
// run. "SOBRE" beside it opens the credits (`about`), leaving the screen as it is.

#include "engine/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "ui/menu_screen.h"

namespace tavro {

class SettingsScreen : public MenuScreen {
 public:
  explicit SettingsScreen(Services services = {});

  // "SALVAR" was pressed: whether the settings file was written, then `closed`.
  eng::Signal<bool> saved;
  eng::Signal<> closed;
  eng::Signal<> about;

  eng::TextEntry* name_entry() const { return _name; }
  eng::Slider* effects_slider() const { return _effects; }
  eng::Slider* music_slider() const { return _music; }
  eng::Toggle* vibration_toggle() const { return _vibration; }
  eng::Button* save_button() const { return _save_btn; }

 protected:
  void _build() override;

 private:
  std::unique_ptr<eng::Slider> _slider(float val, std::function<void(float)> cb);
  void _save();

  eng::TextEntry* _name = nullptr;
  eng::Slider* _effects = nullptr;
  eng::Slider* _music = nullptr;
  eng::Toggle* _vibration = nullptr;
  eng::Button* _save_btn = nullptr;
};

}  // namespace tavro
