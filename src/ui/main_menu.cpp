/*
 * Builds the main menu as a column of title, tagline and choice buttons, in one of two sizes.
 * `_build` asks `UiKit::short_screen` which size applies and keeps the answer in `_short`;
 * `layout` compares that with the present answer and builds again when they differ. A press only
 * emits its button's `MenuChoice` through `pick`.
 */
#include "ui/main_menu.h"

#include "engine/system.h"
#include "ui/ui_kit.h"

namespace tavro {

MainMenu::MainMenu(Services services) : MenuScreen(services) {}

void MainMenu::layout() {
  // `built()` holds this back until the first build has been started by `scene_changed`, which
  // never builds twice, so `_build` is called directly here. It updates `_short`, which makes the
  // test false on the next layout. Without `free_children` the new widgets would be added to the
  // old ones.
  if (built() && UiKit::short_screen(*this) != _short) {
    free_children();
    _build();
  }
  MenuScreen::layout();
}

void MainMenu::_build() {
  _short = UiKit::short_screen(*this);
  add_widget(kit().backdrop(0.0f));
  const UiKit::Margins m = UiKit::safe_margins(*this);

  // On a phone the buttons take 96 units each: the title gives up some of its height for them.
  const float edge = _short ? 14.0f : 0.0f;
  auto col = UiKit::vbox(_short ? 10 : 14);
  col->set_mouse_filter(eng::MouseFilter::Ignore);
  col->set_alignment(eng::Align::Center);
  // Tied to the left edge over the full height: the offsets fix the width at 560 and count the
  // bottom upwards, hence the minus. Without insets the column runs from x = 56 to 616.
  col->set_anchors(0, 0, 0, 1);
  col->set_offsets(56 + m.l, (_short ? edge : 24) + m.t, 56 + m.l + 560,
                   -((_short ? edge : 40) + m.b));

  // The two words overlap a little, the big one sitting on the small one's baseline.
  auto* title = col->add_widget(UiKit::vbox(_short ? -27 : -34));
  title->set_mouse_filter(eng::MouseFilter::Ignore);
  title->add_widget(kit().label("ZUZIDA", _short ? 46 : 58, UiKit::WHITE, 10));
  auto* big = title->add_widget(kit().label("TAVRO", _short ? 104 : 132, UiKit::YELLOW, 12));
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
    // The callback outlives the loop's `c`, so it captures a copy of the choice.
    const MenuChoice what = c.what;
    b->pressed.connect(tracker(), [this, what] { pick.emit(what); });
    first = false;
  }
  auto* row = col->add_widget(UiKit::hbox(12));
  row->set_mouse_filter(eng::MouseFilter::Ignore);
  for (const Choice& c : {Choice{"RANKING", UiKit::NAVY2, MenuChoice::Ranking},
                          Choice{"AJUSTES", UiKit::NAVY2, MenuChoice::Settings},
                          Choice{"COMO JOGAR", UiKit::NAVY2, MenuChoice::Lesson}}) {
    auto* b = row->add_widget(kit().button(c.text, c.color, 26, 66));
    b->set_h_flags(eng::Align::Fill, true);
    const MenuChoice what = c.what;
    b->pressed.connect(tracker(), [this, what] { pick.emit(what); });
  }
  add_widget(std::move(col));

  std::string version_line = "v";
  version_line += eng::version();
  version_line += " · Vandrel";
  // In the sky of the picture's top corner: its foot has the Christmas tree and the sled.
  auto footer = kit().label(version_line, 18, {1, 1, 1, 0.7f}, 0, false);
  footer->set_text_align(eng::Align::End, eng::Align::Begin);
  footer->set_anchors(1, 0, 1, 0);
  // Both side offsets count back from the right edge: without insets the label spans 420 to 22
  // units from it, 398 wide.
  footer->set_offsets(-(420 + m.r), 12 + m.t, -(22 + m.r), 60 + m.t);
  add_widget(std::move(footer));
}

}  // namespace tavro
