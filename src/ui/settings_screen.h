#pragma once
// The settings screen: the player's name, the two volumes and vibration in one panel, and the
// relay server the game plays online through in another. The volumes and the switch act at once,
// so a slider is heard while it moves; the name and the server wait for "SALVAR", which stores
// everything, tells the server a changed name, reconnects when the server changed and reports
// `closed`. Leaving by the back request (`back`) skips the save: what was typed is lost, the
// volumes stay set for the run. "SOBRE" beside "SALVAR" opens the credits (`about`), leaving the
// screen as it is.
//
// The server's address is checked as it is typed: the line under it says which address the game
// will use (a bare "host:port" or a pasted page address becomes the relay's ws:// URL), that it
// cannot be one, or that an empty field means the address the game was built with. "TESTAR"
// asks a relay at that address for an answer on a connection of its own (`RelayProbe`) and says
// what came back. An address that cannot be one is not saved: "SALVAR" says so and stays.

#include <memory>

#include "engine/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "ui/menu_screen.h"

namespace tavro {

class RelayProbe;

class SettingsScreen : public MenuScreen {
 public:
  // Every control is a finger's size on a phone's screen held sideways (48 px at 360 px high).
  static constexpr float ROW = 96;

  explicit SettingsScreen(Services services = {});
  ~SettingsScreen() override;

  // "SALVAR" was pressed: whether the settings file was written, then `closed`.
  eng::Signal<bool> saved;
  eng::Signal<> closed;
  eng::Signal<> about;

  eng::TextEntry* name_entry() const { return _name; }
  eng::Slider* effects_slider() const { return _effects; }
  eng::Slider* music_slider() const { return _music; }
  eng::Toggle* vibration_toggle() const { return _vibration; }
  eng::TextEntry* server_entry() const { return _server; }
  eng::Button* test_button() const { return _test_btn; }
  // The line under the server's address, as the player reads it.
  eng::Label* server_note() const { return _server_note; }
  eng::Button* save_button() const { return _save_btn; }

  void update(double dt) override;

 protected:
  void _build() override;

 private:
  std::unique_ptr<eng::Slider> _slider(float val, std::function<void(float)> cb);
  void _build_player(eng::Widget& panel);
  void _build_server(eng::Widget& panel);
  // The note for what the server field holds now; the test's verdict replaces it until the next
  // keystroke.
  void _check_server();
  void _test_server();
  void _note(const std::string& text, eng::Color color);
  void _save();

  eng::TextEntry* _name = nullptr;
  eng::Slider* _effects = nullptr;
  eng::Slider* _music = nullptr;
  eng::Toggle* _vibration = nullptr;
  eng::TextEntry* _server = nullptr;
  eng::Label* _server_note = nullptr;
  eng::Button* _test_btn = nullptr;
  eng::Button* _save_btn = nullptr;
  std::unique_ptr<RelayProbe> _probe;  // made by the first "TESTAR"
};

}  // namespace tavro
