#include "ui/main_menu.h"

#include "engine/system.h"
#include "ui/ui_kit.h"

namespace tavro {

MainMenu::MainMenu(Services services) : MenuScreen(services) {}

void MainMenu::_build() {
  add_widget(kit().backdrop(0.0f));
  const UiKit::Margins m = UiKit::safe_margins(*this);

  auto col = UiKit::vbox(14);
  col->set_mouse_filter(eng::MouseFilter::Ignore);
  col->set_alignment(eng::Align::Center);
  col->set_anchors(0, 0, 0, 1);
  col->set_offsets(56 + m.l, 24 + m.t, 56 + m.l + 560, -(40 + m.b));

  // The two words overlap a little, the big one sitting on the small one's baseline.
  auto* title = col->add_widget(UiKit::vbox(-34));
  title->set_mouse_filter(eng::MouseFilter::Ignore);
  title->add_widget(kit().label("ZUZIDA", 58, UiKit::WHITE, 10));
  auto* big = title->add_widget(kit().label("TAVRO", 132, UiKit::YELLOW, 12));
  big->set_outline_color(eng::Color::hex("8b1a2b"));

  col->add_widget(kit().text("Natal em dupla: um pilota o trenó, o outro acerta as chaminés.", 22));

  struct Choice {
    const char* text;
    eng::Color color;
    MenuChoice what;
  };
  const Choice big_ones[] = {{"JOGAR JUNTOS · MESMO CELULAR", UiKit::YELLOW, MenuChoice::Local},
                             {"JOGAR ONLINE COM UM AMIGO", UiKit::GREEN, MenuChoice::Online},
                             {"TREINAR COM O REDI-RIV", UiKit::BLUE, MenuChoice::Solo}};
  bool first = true;
  for (const Choice& c : big_ones) {
    auto* b = col->add_widget(first ? kit().button(c.text, c.color, 32, 88)
                                    : kit().button(c.text, c.color, 27, 72));
    const MenuChoice what = c.what;
    b->pressed.connect(tracker(), [this, what] { pick.emit(what); });
    first = false;
  }
  auto* row = col->add_widget(UiKit::hbox(12));
  row->set_mouse_filter(eng::MouseFilter::Ignore);
  for (const Choice& c : {Choice{"RANKING", UiKit::NAVY2, MenuChoice::Ranking},
                          Choice{"AJUSTES", UiKit::NAVY2, MenuChoice::Settings}}) {
    auto* b = row->add_widget(kit().button(c.text, c.color, 26, 66));
    b->set_h_flags(eng::Align::Fill, true);
    const MenuChoice what = c.what;
    b->pressed.connect(tracker(), [this, what] { pick.emit(what); });
  }
  add_widget(std::move(col));

  std::string version_line = "v";
  version_line += eng::version();
  version_line += " · Vandrel";
  auto footer = kit().text(version_line, 18, {1, 1, 1, 0.7f});
  footer->set_wrap(false);
  footer->set_text_align(eng::Align::End, eng::Align::End);
  footer->set_anchors(1, 1, 1, 1);
  footer->set_offsets(-(420 + m.r), -(40 + m.b), -(22 + m.r), -(14 + m.b));
  add_widget(std::move(footer));
}

}  // namespace tavro
