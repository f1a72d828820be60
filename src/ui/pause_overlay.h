#pragma once
// The pause overlay of a race: the whole screen dimmed and, in its middle, a panel titled "PAUSA"
// (local and solo races) or "MENU" (online, with a line saying the race goes on for the partner),
// with the buttons to continue, to restart (offline only) and to leave the race. It stops every
// press from reaching what lies beneath. Its buttons come out as the notice `action`: Continue,
// Again or Menu. Under them, three switches for the sound, the music and the vibration act at
// once and are stored: a sound or the music switched off is its volume at 0, switched back on the
// volume it had (or the usual one, when it was off already on opening).

#include <string>
#include <vector>

#include "engine/signal.h"
#include "engine/ui/widget.h"
#include "game/race_setup.h"
#include "services/services.h"
#include "ui/ui_kit.h"

namespace eng {
class Button;
class Toggle;
}  // namespace eng

namespace tavro {

class PauseOverlay : public eng::Widget {
 public:
  static constexpr const char* ONLINE_NOTE =
      "A corrida online continua rolando para o seu parceiro.";

  explicit PauseOverlay(bool online, Services services = {});
  const UiKit& kit() const { return _kit; }
  bool online() const { return _online; }
  const std::string& title() const { return _title; }
  // The buttons from top to bottom, and the action of each.
  const std::vector<eng::Button*>& buttons() const { return _buttons; }
  const std::vector<RaceAction>& actions() const { return _actions; }
  bool has_note() const { return _note; }
  // The switches: the sound's, the music's, the vibration's.
  const std::vector<eng::Toggle*>& switches() const { return _switches; }

  eng::Signal<RaceAction> action;

 private:
  UiKit _kit;
  bool _online;
  bool _note = false;
  std::string _title;
  std::vector<eng::Button*> _buttons;
  std::vector<RaceAction> _actions;
  std::vector<eng::Toggle*> _switches;
};

}  // namespace tavro
