#include "ui/ranking_screen.h"

#include "engine/ui/scroll_area.h"
#include "rules/route.h"
#include "services/net.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

namespace tavro {

RankingScreen::RankingScreen(Services services) : MenuScreen(services) {}

void RankingScreen::_build() {
  add_widget(kit().backdrop(0.75f));
  auto frame = UiKit::vbox(16);
  frame->set_mouse_filter(eng::MouseFilter::Ignore);
  _fill_inside(*frame, 24);
  _title_bar(*frame, "RANKING DAS DUPLAS");
  _tabs = frame->add_widget(UiKit::hbox(12));
  _tabs->set_mouse_filter(eng::MouseFilter::Ignore);

  auto* panel = frame->add_widget(UiKit::panel());
  panel->set_v_flags(eng::Align::Fill, true);
  auto* scroll = panel->add_widget(std::make_unique<eng::ScrollArea>());
  _list = scroll->add_widget(UiKit::vbox(8));
  _list->set_mouse_filter(eng::MouseFilter::Pass);
  add_widget(std::move(frame));

  if (_svc.net) _svc.net->ask_ranking();
  _render();
}

void RankingScreen::on_message(const protocol::ServerMessage& m) {
  auto* r = std::get_if<protocol::Ranking>(&m);
  if (!r) return;
  _data = r->data;
  for (auto& rows : _data->routes)
    if (rows.size() > SHOWN_ROWS) rows.resize(SHOWN_ROWS);
  _render();
}

void RankingScreen::select(int route) {
  _route = route;
  _render();
}

void RankingScreen::_render() {
  if (!_tabs || !_list) return;
  _tabs->free_children();
  for (int i = 0; i < Route::route_count(); ++i) {
    auto* b = _tabs->add_widget(kit().button(std::string(Route::DEFS[std::size_t(i)].name),
                                             i == _route ? UiKit::YELLOW : UiKit::NAVY2, 24, 62));
    b->set_h_flags(eng::Align::Fill, true);
    b->pressed.connect(tracker(), [this, i] { select(i); });
  }
  _list->free_children();
  auto message = [&](const char* t) {
    auto* l = _list->add_widget(kit().text(t, 24));
    l->set_text_align(eng::Align::Center);
  };
  if (!_data) {
    const bool online = _svc.net && _svc.net->online();
    message(online ? "Carregando..." : "Sem conexão com o servidor.");
    return;
  }
  const bool known = _route >= 0 && _route < protocol::ROUTES;
  if (!known || _data->routes[static_cast<std::size_t>(_route)].empty()) {
    message("Ninguém entregou presentes nesta rota ainda. Seja a primeira dupla!");
    return;
  }
  int pos = 0;
  for (const protocol::RankRow& row : _data->routes[static_cast<std::size_t>(_route)]) {
    ++pos;
    auto* line = _list->add_widget(UiKit::hbox(16));
    line->set_mouse_filter(eng::MouseFilter::Pass);
    line->set_min_size({0, 44});
    auto* place = line->add_widget(
        kit().label(std::to_string(pos) + "º", 30, pos <= 3 ? UiKit::YELLOW : UiKit::WHITE, 7));
    place->set_min_size({64, 0});
    place->set_v_flags(eng::Align::Center);
    auto* team = line->add_widget(kit().label(row.team, 26, UiKit::WHITE, 0, false));
    team->set_clip_text(true);
    team->set_h_flags(eng::Align::Fill, true);
    team->set_v_flags(eng::Align::Center);
    auto* stars = line->add_widget(std::make_unique<Stars>(row.stars, 13.0f));
    stars->set_v_flags(eng::Align::Center);
    auto* score = line->add_widget(kit().label(Hud::fmt_int(row.score), 28, UiKit::WHITE, 7));
    score->set_min_size({150, 0});
    score->set_text_align(eng::Align::End);
    score->set_v_flags(eng::Align::Center);
    auto* watch_b = line->add_widget(kit().button("ASSISTIR", UiKit::BLUE, 20, 44));
    watch_b->set_v_flags(eng::Align::Center);
    // A row the relay did not number cannot be asked for.
    watch_b->set_disabled(row.id <= 0);
    const int id = row.id;
    watch_b->pressed.connect(tracker(), [this, id] { watch.emit(id); });
  }
}

}  // namespace tavro
