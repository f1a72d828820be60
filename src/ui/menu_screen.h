#pragma once
// What every menu screen shares: its kind (the shell applies the back rule and routes server
// messages by it), the links to the services and the kit made from them, and a build that waits
// until the screen joins the scene, so the fields the shell sets first (the route screen's mode and
// role) shape the widgets. A screen is built once and thrown away on the next switch; what it shows
// is read as it builds.

#include <string>

#include "engine/signal.h"
#include "engine/ui/box_container.h"
#include "engine/ui/widget.h"
#include "services/services.h"
#include "ui/ui_kit.h"

namespace tavro {

class MenuScreen : public eng::Widget {
 public:
  enum class Kind { MENU, ROUTES, ONLINE, RANKING, SETTINGS_SCREEN };

  MenuScreen(Kind kind, Services services);

  Kind kind() const { return _kind; }
  bool built() const { return _built; }

 protected:
  // Adds the widgets; runs once, when the screen first joins a scene.
  virtual void _build() = 0;
  void scene_changed() override;
  // Anchors `w` over the whole screen inside `edge` units plus the display's safe-area insets.
  void _fill_inside(eng::Widget& w, float edge) const;
  void _play(const char* effect) const;
  // The bar across the top of a screen: "VOLTAR", which emits `back`, then `title`, which takes
  // the width left. Callers may add more to the bar's end.
  eng::HBox* _title_bar(eng::BoxContainer& frame, const std::string& title, eng::Signal<>& back);

  const UiKit& kit() const { return _kit; }

  Services _svc;

 private:
  UiKit _kit;
  Kind _kind;
  bool _built = false;
};

}  // namespace tavro
