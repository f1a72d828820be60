/*
 * Builds one column of headings and paragraphs inside a scroll area and keeps a copy of each text
 * in _lines as it goes, so lines() reads in the order shown. The font list drives the last
 * section: each entry gives a notice line and, when its licence file can be read from the asset
 * folder, the file's whole text after it.
 */
#include "ui/about_screen.h"

#include <fstream>
#include <sstream>

#include "engine/system.h"
#include "engine/ui/scroll_area.h"
#include "services/assets.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

// A licence file of the asset folder, whole; empty when it cannot be read.
std::string read_text(const Assets* assets, const char* rel) {
  if (!assets) return {};
  // Binary mode keeps the bytes as they lie in the file, with no line-end translation on Windows.
  std::ifstream in(assets->path(rel), std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

const std::vector<AboutScreen::Font>& AboutScreen::fonts() {
  static const std::vector<Font> list = {
      {"Lilita One", "Copyright 2011 Juan Montoreano, com o nome reservado Lilita.",
       "fonts/OFL-LilitaOne.txt"},
      {"Nunito", "Copyright 2014 The Nunito Project Authors.", "fonts/OFL-Nunito.txt"},
  };
  return list;
}

std::string AboutScreen::version_line() {
  return "Versão " + eng::version();
}

AboutScreen::AboutScreen(Services services) : MenuScreen(services) {}

void AboutScreen::_build() {
  add_widget(kit().backdrop(0.75f));
  auto frame = UiKit::vbox(16);
  frame->set_mouse_filter(eng::MouseFilter::Ignore);
  _fill_inside(*frame, 24);
  _title_bar(*frame, TITLE);
  // panel, scroll and col are plain pointers to widgets inside frame; moving frame into the screen
  // at the end hands over ownership and leaves the widgets where they are.
  auto* panel = frame->add_widget(UiKit::panel());
  panel->set_v_flags(eng::Align::Fill, true);
  auto* scroll = panel->add_widget(std::make_unique<eng::ScrollArea>());
  auto* col = scroll->add_widget(UiKit::vbox(10));
  col->set_mouse_filter(eng::MouseFilter::Pass);
  col->set_h_flags(eng::Align::Fill, true);

  // Texts for the column go through heading or para, not straight to col, or lines() would miss
  // them.
  auto heading = [&](const std::string& t, int size = 30) {
    _lines.push_back(t);
    col->add_widget(kit().label(t, size, UiKit::YELLOW, 8));
  };
  auto para = [&](const std::string& t, int size = 22, eng::Color c = {1, 1, 1, 0.88f}) {
    _lines.push_back(t);
    auto* l = col->add_widget(kit().text(t, size, c));
    l->set_wrap(true);
    l->set_h_flags(eng::Align::Fill, true);
  };

  heading("ZUZIDA TAVRO", 44);
  para(version_line(), 24, UiKit::WHITE);
  para("Um jogo do estúdio Vandrel, para dois: um pilota o trenó, o outro acerta as chaminés.");
  heading("CRÉDITOS");
  para("Jogo, desenhos e sons: a equipe Vandrel.");
  para("Cada efeito sonoro e a música são sintetizados pelo próprio jogo, nota por nota.");
  para("Feito com SDL2, SDL2_image, FreeType, HarfBuzz, Boost, nlohmann/json e libqrencode.");
  heading("FONTES");
  for (const Font& f : fonts()) {
    para(std::string(f.name) + ": " + f.notice + " Licença SIL Open Font License 1.1.", 22,
         UiKit::WHITE);
    // The licence asks to travel with the font: shown whole, in small type.
    const std::string whole = read_text(_svc.assets, f.licence_file);
    if (!whole.empty()) para(whole, 16, eng::Color{1, 1, 1, 0.7f});
  }
  add_widget(std::move(frame));
}

}  // namespace tavro
