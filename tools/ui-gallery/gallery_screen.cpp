/*
 * Builds the gallery's widget tree once, in the constructor: a backdrop, then a frame with a title
 * row over two panels side by side. Each panel builder returns a finished tree that the
 * constructor hands to its row. Two widgets made in _controls_panel() are also kept as plain
 * pointers, one for the volume slider's handler to write to and one for the caller to give the
 * focus to. The kit is held by reference, so it must outlive the screen.
 */
#include "gallery_screen.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/ui/grid.h"
#include "engine/ui/panel.h"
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
// One row of the button grid per entry; adding a colour here is enough to show it.
constexpr Swatch SWATCHES[] = {
    {"YELLOW", UiKit::YELLOW}, {"GREEN", UiKit::GREEN},   {"BLUE", UiKit::BLUE},
    {"RED", UiKit::RED},       {"NAVY2", UiKit::NAVY2},   {"ORANGE", UiKit::ORANGE},
    {"PINK", UiKit::PINK},     {"PURPLE", UiKit::PURPLE}, {"GOO", UiKit::GOO},
    {"NAVY", UiKit::NAVY},
};

std::unique_ptr<eng::Label> caption(const UiKit& kit, const std::string& t) {
  return kit.label(t, 26, UiKit::YELLOW, 6);
}
}  // namespace

GalleryScreen::GalleryScreen(const UiKit& kit) : _kit(kit) {
  set_mouse_filter(eng::MouseFilter::Ignore);
  add_widget(_kit.backdrop(0.55f));

  auto frame = UiKit::vbox(10);
  frame->set_anchors(0, 0, 1, 1);
  // Insets from the parent's edges: on a 1280x720 canvas the frame runs from (32, 20) to (1248,
  // 696).
  frame->set_offsets(32, 20, -32, -24);
  auto* head = frame->add_widget(UiKit::hbox(18));
  head->add_widget(_kit.label("GALERIA DA INTERFACE", 52, UiKit::YELLOW, 10));
  auto* sub = head->add_widget(
      _kit.text("Cada peça do kit num só lugar: cores, estados, entradas e controles.", 20));
  sub->set_h_flags(eng::Align::Fill, true);
  sub->set_v_flags(eng::Align::Center);

  auto* row = frame->add_widget(UiKit::hbox(20));
  row->set_v_flags(eng::Align::Fill, true);
  auto* left = row->add_widget(_buttons_panel());
  left->set_h_flags(eng::Align::Fill, true);
  auto* right = row->add_widget(_controls_panel());
  // The right panel has a minimum width of 440 and only the left one asks for spare width, so a
  // wider window widens the buttons.
  right->set_min_size({440, 0});
  add_widget(std::move(frame));
}

std::unique_ptr<eng::Widget> GalleryScreen::_buttons_panel() {
  auto panel = UiKit::panel();
  auto* col = panel->add_widget(UiKit::vbox(10));
  auto* title_row = col->add_widget(UiKit::hbox(12));
  title_row->add_widget(caption(_kit, "BOTÕES"));
  auto* hint = title_row->add_widget(_kit.text("arraste ou role para ver todas as cores", 18));
  hint->set_v_flags(eng::Align::Center);
  hint->set_h_flags(eng::Align::Fill, true);

  // The column heads keep clear of the scroll bar's strip, like the rows below them.
  auto* heads = col->add<eng::Panel>(
      eng::StyleBox(eng::colors::TRANSPARENT).set_margins(0, 0, eng::ScrollArea::BAR_SPACE, 0));
  // Same column count and column gap as the button grid below, and the same 96 minimum for the
  // first column; the headings line up with the buttons only while these agree.
  auto* states = heads->add_widget(std::make_unique<eng::Grid>(5, 10, 0));
  for (const char* h : {"", "normal", "sob o cursor", "pressionado", "desligado"}) {
    auto* l = states->add_widget(_kit.text(h, 16, eng::Color{1, 1, 1, 0.6f}));
    l->set_wrap(false);
    l->set_text_align(eng::Align::Center);
    // False for the blank first heading alone, so the name column does not ask for a share of the
    // spare width.
    l->set_h_flags(eng::Align::Fill, std::string(h).size() > 0);
  }
  if (auto* first = dynamic_cast<eng::Widget*>(states->children().front().get()))
    first->set_min_size({96, 0});  // the colour names' column

  auto* scroll = col->add<eng::ScrollArea>();
  scroll->set_v_flags(eng::Align::Fill, true);
  // A name and four buttons make five cells, so each colour fills exactly one row.
  auto* grid = scroll->add<eng::Grid>(5, 10, 12);
  for (const Swatch& s : SWATCHES) {
    auto* name = grid->add_widget(_kit.label(s.name, 18, eng::colors::WHITE, 5));
    name->set_v_flags(eng::Align::Center);
    name->set_min_size({96, 0});
    const char* texts[] = {"JOGAR", "JOGAR", "JOGAR", "JOGAR"};
    for (int k = 0; k < 4; ++k) {
      auto* b = grid->add_widget(_kit.button(texts[k], s.color, 24, 62));
      b->set_h_flags(eng::Align::Fill, true);
      // The order of k follows the headings: 0 is left normal, 1 is hovered, 2 pressed and 3
      // disabled.
      if (k == 1) b->preview_state(eng::Button::HOVERED);
      if (k == 2) b->preview_state(eng::Button::PRESSED);
      if (k == 3) b->set_disabled(true);
    }
  }
  return panel;
}

std::unique_ptr<eng::Widget> GalleryScreen::_controls_panel() {
  auto panel = UiKit::panel();
  auto* col = panel->add_widget(UiKit::vbox(10));

  col->add_widget(caption(_kit, "ENTRADA DE TEXTO"));
  auto* empty = col->add<eng::TextEntry>();
  empty->set_placeholder("Seu nome de piloto");
  empty->set_max_length(14);
  auto* code = col->add<eng::TextEntry>();
  code->set_max_length(4);
  code->set_text_align(eng::Align::Center);
  // Four characters but six bytes in UTF-8, so it fits the limit of 4 only when characters are
  // counted, not bytes.
  code->set_text("Ação");
  _focus_entry = code;

  col->add_widget(caption(_kit, "AJUSTES"));
  auto* grid = col->add<eng::Grid>(2, 18, 10);
  auto row_label = [&](const char* t) {
    auto* l = grid->add_widget(_kit.label(t, 22, eng::colors::WHITE, 5, false));
    l->set_v_flags(eng::Align::Center);
    l->set_min_size({120, 0});
    return l;
  };
  // Kept for the slider's handler. The starting text is written by hand and must match
  // set_value(70), because the handler is connected after that call.
  _volume_value = row_label("Volume 70 %");
  auto* vol = grid->add<eng::Slider>();
  vol->set_h_flags(eng::Align::Fill, true);
  vol->set_range(0, 100, 5);
  vol->set_value(70);
  vol->value_changed.connect(tracker(), [this](double v) {
    _volume_value->set_text("Volume " + std::to_string(int(v)) + " %");
  });
  row_label("Música");
  auto* music = grid->add<eng::Slider>();
  music->set_range(0, 1, 0.05);
  music->set_value(0.3);
  row_label("Vibração");
  // The two toggles share a box so that they take one cell; added straight to the two-column grid,
  // the second would begin a new row.
  auto* toggles = grid->add_widget(UiKit::hbox(14));
  toggles->add<eng::Toggle>(true);
  toggles->add<eng::Toggle>(false);

  auto* stars = col->add_widget(UiKit::hbox(8));
  for (int n = 0; n <= 3; ++n) stars->add<tavro::Stars>(n, 13.0f);

  auto* cards = col->add_widget(UiKit::hbox(14));
  for (tavro::protocol::Role role :
       {tavro::protocol::Role::Pilot, tavro::protocol::Role::Deliverer}) {
    auto* who = cards->add_widget(UiKit::vbox(4));
    auto* card = who->add_widget(
        _kit.portrait_card(UiKit::role_who(role), 72, role == tavro::protocol::Role::Pilot));
    card->set_h_flags(eng::Align::Center);
    auto* name = who->add_widget(_kit.label(UiKit::role_name(role), 20, eng::colors::WHITE, 5));
    name->set_text_align(eng::Align::Center);
  }
  auto* go = cards->add_widget(UiKit::vbox(8));
  // The column of buttons asks for the width that the two portrait cards leave.
  go->set_h_flags(eng::Align::Fill, true);
  go->add_widget(_kit.button("PRONTO!", UiKit::GREEN, 26, 64));
  go->add_widget(_kit.button("VOLTAR", UiKit::NAVY2, 24, 56));
  col->add_widget(_kit.text(
      "Textos longos quebram entre as palavras e continuam na linha de baixo, sem sair do painel.",
      17));
  return panel;
}

}  // namespace gallery
