#pragma once
// The pause overlay of a race: the whole screen dimmed and, in its middle, a panel titled "PAUSA"
// (local and solo races) or "MENU" (online, with a line saying the race goes on for the partner),
// with the buttons to continue, to restart (offline only) and to leave the race. It stops every
// press from reaching what lies beneath. Its buttons come out as the notice `action`:
// "continue", "again" or "menu".

#include <string>

#include "engine/signal.h"
#include "engine/ui/widget.h"

namespace tavro {

class PauseOverlay : public eng::Widget {
 public:
  static constexpr const char* ONLINE_NOTE =
      "A corrida online continua rolando para o seu parceiro.";

  explicit PauseOverlay(bool online);
  bool online() const { return _online; }

  eng::Signal<const std::string&> action;

 private:
  bool _online;
};

}  // namespace tavro
