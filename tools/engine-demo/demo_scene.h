#pragma once
// The demonstration screen: every facility of the engine on one picture. The world part follows a
// zoomed camera; captions and the frame counter sit on a screen-fixed layer above it.

#include <memory>
#include <string>

#include "engine/app.h"
#include "engine/text/font.h"

namespace demo {

class DemoScene {
 public:
  // `assets`: the folder holding fonts/.
  DemoScene(eng::App& app, const std::string& assets);
  ~DemoScene();

 private:
  void _build_shapes(eng::Item& world);
  void _build_sprites(eng::Item& world);
  void _build_ysort(eng::Item& world);
  void _build_glows(eng::Item& world);
  void _build_particles(eng::Item& world);
  void _build_tween(eng::Item& world);
  void _build_hud(eng::Item& root);

  eng::App& _app;
  std::unique_ptr<eng::Font> _title;
  std::unique_ptr<eng::Font> _body;
  eng::Tracker _tracker;
};

}  // namespace demo
