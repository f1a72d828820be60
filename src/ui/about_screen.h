#pragma once
// "SOBRE": who made the game, the version it is, and the fonts it is written in with their
// licences, whole, as the licences ask (read from the asset folder, where the fonts lie beside
// them; without it, their names and licence only). Everything below the title bar scrolls.
// "VOLTAR" goes back where it was opened from (the shell decides).

#include <string>
#include <vector>

#include "ui/menu_screen.h"

namespace tavro {

class AboutScreen : public MenuScreen {
 public:
  static constexpr const char* TITLE = "SOBRE";

  // One font the game uses: its name, its notice, and its licence file in the asset folder.
  struct Font {
    const char* name;
    const char* notice;
    const char* licence_file;
  };
  static const std::vector<Font>& fonts();
  // "Versão 0.1.0".
  static std::string version_line();

  explicit AboutScreen(Services services = {});

  // The texts shown, top to bottom (for tests and the screenshot tool's checks).
  const std::vector<std::string>& lines() const { return _lines; }

 protected:
  void _build() override;

 private:
  std::vector<std::string> _lines;
};

}  // namespace tavro
