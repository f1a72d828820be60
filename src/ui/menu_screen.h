#pragma once
// What every menu screen shares: the links to the services and the kit made from them, the way
// back, the way the relay's news reaches it, and a build that waits until the screen joins the
// scene, so the fields the shell sets first (the route screen's mode and role) shape the widgets.
// A screen is built once and thrown away on the next switch; what it shows is read as it builds.
//
// The shell talks to whichever screen is in front through the same three calls, never by its
// type: `back_request()` for the platform's back request, `on_message` for every message from
// the relay and `on_connection` for every change of the connection. Each screen overrides the
// ones it cares about; a screen subscribes to nothing itself.

#include <string>

#include "engine/signal.h"
#include "engine/ui/box_container.h"
#include "engine/ui/widget.h"
#include "protocol/messages.h"
#include "services/effect_synth.h"
#include "services/services.h"
#include "ui/ui_kit.h"

namespace tavro {

enum class NetState;

class MenuScreen : public eng::Widget {
 public:
  explicit MenuScreen(Services services);

  bool built() const { return _built; }

  // The player wants to leave this screen ("VOLTAR", or the back request where the screen says
  // so); the shell shows the main menu.
  eng::Signal<> back;

  // The platform's back request. By default the same as "VOLTAR".
  virtual void back_request() { back.emit(); }
  // A message from the relay, after the relay client has taken it in.
  virtual void on_message(const protocol::ServerMessage& /*m*/) {}
  // The relay client's connection changed.
  virtual void on_connection(NetState /*state*/) {}

 protected:
  // Adds the widgets; runs once, when the screen first joins a scene.
  virtual void _build() = 0;
  void scene_changed() override;
  // Anchors `w` over the whole screen inside `edge` units plus the display's safe-area insets.
  void _fill_inside(eng::Widget& w, float edge) const;
  void _play(SoundEffect effect) const;
  // The bar across the top of a screen: "VOLTAR", which calls `_back_pressed`, then `title`,
  // which takes the width left. Callers may add more to the bar's end.
  eng::HBox* _title_bar(eng::BoxContainer& frame, const std::string& title);
  // "VOLTAR" was pressed; by default it emits `back`.
  virtual void _back_pressed() { back.emit(); }

  const UiKit& kit() const { return _kit; }

  Services _svc;

 private:
  UiKit _kit;
  bool _built = false;
};

}  // namespace tavro
