#include "gallery_screen.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/ui/grid.h"
#include "engine/ui/scroll_area.h"
#include "engine/ui/toggle.h"
#include "ui/ui_kit.h"

namespace gallery {

using tavro::UiKit;

namespace {
struct Swatch {
  const char* name;
  eng::Color color;
};
constexpr Swatch SWATCHES[] = {
    {"YELLOW", UiKit::YELLOW}, {"GREEN", UiKit::GREEN},   {"BLUE", UiKit::BLUE},
    {"RED", UiKit::RED},       {"NAVY2", UiKit::NAVY2},   {"ORANGE", UiKit::ORANGE},
    {"PINK", UiKit::PINK},     {"PURPLE", UiKit::PURPLE}, {"GOO", UiKit::GOO},
    {"NAVY", UiKit::NAVY},
};

std::unique_ptr<eng::Label> caption(const std::string& t) {
  return UiKit::label(t, 26, UiKit::YELLOW, 6);
}
}  // namespace

GalleryScreen::GalleryScreen() {
  set_mouse_filter(eng::MouseFilter::Ignore);
  add_widget(UiKit::backdrop(0.55f));

  auto frame = UiKit::vbox(14);
  frame->set_anchors(0, 0, 1, 1);
  frame->set_offsets(32, 20, -32, -24);
  auto* head = frame->add_widget(UiKit::hbox(18));
  head->add_widget(UiKit::label("GALERIA DA INTERFACE", 52, UiKit::YELLOW, 10));
  auto* sub = head->add_widget(
      UiKit::text("Cada peça do kit num só lugar: cores, estados, entradas e controles.", 20));
  sub->set_h_flags(eng::Align::Fill, true);
  sub->set_v_flags(eng::Align::Center);

  auto* row = frame->add_widget(UiKit::hbox(20));
  row->set_v_flags(eng::Align::Fill, true);
  auto* left = row->add_widget(_buttons_panel());
  left->set_h_flags(eng::Align::Fill, true);
  auto* right = row->add_widget(_controls_panel());
  right->set_min_size({470, 0});
  add_widget(std::move(frame));
}

std::unique_ptr<eng::Widget> GalleryScreen::_buttons_panel() {
  auto panel = UiKit::panel();
  auto* col = panel->add_widget(UiKit::vbox(10));
  auto* title_row = col->add_widget(UiKit::hbox(12));
  title_row->add_widget(caption("BOTÕES"));
  auto* hint = title_row->add_widget(UiKit::text("arraste ou role para ver todas as cores", 18));
  hint->set_v_flags(eng::Align::Center);
  hint->set_h_flags(eng::Align::Fill, true);

  auto* states = col->add_widget(std::make_unique<eng::Grid>(5, 10, 0));
  for (const char* h : {"", "normal", "sob o cursor", "pressionado", "desligado"}) {
    auto* l = states->add_widget(UiKit::text(h, 16, eng::Color{1, 1, 1, 0.6f}));
    l->set_wrap(false);
    l->set_text_align(eng::Align::Center);
    l->set_h_flags(eng::Align::Fill, std::string(h).size() > 0);
  }
  if (auto* first = dynamic_cast<eng::Widget*>(states->children().front().get()))
    first->set_min_size({96, 0});

  auto* scroll = col->add<eng::ScrollArea>();
  scroll->set_v_flags(eng::Align::Fill, true);
  auto* grid = scroll->add<eng::Grid>(5, 10, 12);
  for (const Swatch& s : SWATCHES) {
    auto* name = grid->add_widget(UiKit::label(s.name, 20, eng::colors::WHITE, 5));
    name->set_v_flags(eng::Align::Center);
    name->set_min_size({96, 0});
    const char* texts[] = {"JOGAR", "JOGAR", "JOGAR", "JOGAR"};
    for (int k = 0; k < 4; ++k) {
      auto* b = grid->add_widget(UiKit::button(texts[k], s.color, 24, 62));
      b->set_h_flags(eng::Align::Fill, true);
      if (k == 1) b->preview_state(eng::Button::HOVERED);
      if (k == 2) b->preview_state(eng::Button::PRESSED);
      if (k == 3) b->set_disabled(true);
    }
  }
  return panel;
}

std::unique_ptr<eng::Widget> GalleryScreen::_controls_panel() {
  auto panel = UiKit::panel();
  auto* col = panel->add_widget(UiKit::vbox(12));

  col->add_widget(caption("ENTRADA DE TEXTO"));
  auto* empty = col->add<eng::TextEntry>();
  empty->set_placeholder("Seu nome de piloto");
  empty->set_max_length(14);
  auto* code = col->add<eng::TextEntry>();
  code->set_max_length(4);
  code->set_text_align(eng::Align::Center);
  code->set_text("Ação");
  _focus_entry = code;

  auto* vol_row = col->add_widget(UiKit::hbox(12));
  vol_row->add_widget(caption("VOLUME"));
  _volume_value = vol_row->add_widget(UiKit::text("70 %", 22, eng::colors::WHITE));
  _volume_value->set_wrap(false);
  _volume_value->set_v_flags(eng::Align::Center);
  auto* vol = col->add<eng::Slider>();
  vol->set_range(0, 100, 5);
  vol->set_value(70);
  vol->value_changed.connect(
      tracker(), [this](double v) { _volume_value->set_text(std::to_string(int(v)) + " %"); });
  auto* music = col->add<eng::Slider>();
  music->set_range(0, 1, 0.05);
  music->set_value(0.3);

  auto* vib = col->add_widget(UiKit::hbox(16));
  auto* vib_label = vib->add_widget(UiKit::label("Vibração", 24, eng::colors::WHITE, 5, false));
  vib_label->set_v_flags(eng::Align::Center);
  vib_label->set_h_flags(eng::Align::Fill, true);
  vib->add<eng::Toggle>(true);
  vib->add<eng::Toggle>(false);

  auto* stars = col->add_widget(UiKit::hbox(6));
  for (int n = 0; n <= 3; ++n) stars->add<tavro::Stars>(n, 12.0f);

  auto* cards = col->add_widget(UiKit::hbox(14));
  for (const char* role : {"pilot", "deliverer"}) {
    auto* who = cards->add_widget(UiKit::vbox(4));
    who->add_widget(UiKit::portrait_card(UiKit::role_who(role), 84, std::string(role) == "pilot"));
    auto* name = who->add_widget(UiKit::label(UiKit::role_name(role), 20, eng::colors::WHITE, 5));
    name->set_text_align(eng::Align::Center);
  }
  auto* go = cards->add_widget(UiKit::vbox(8));
  go->set_h_flags(eng::Align::Fill, true);
  go->add_widget(UiKit::button("PRONTO!", UiKit::GREEN, 26, 64));
  go->add_widget(UiKit::button("VOLTAR", UiKit::NAVY2, 24, 56));
  return panel;
}

}  // namespace gallery
