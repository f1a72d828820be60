/*
 * Shows the chosen route's table of teams, with the device's own best result beneath it. The
 * screen's state is the selected route, the last table received and the connection; a change to
 * any of them ends in _render(), which throws away the tabs, the list and the record line and
 * builds them anew. The table is asked for on building, again when a connection returns without
 * one, and by the retry button. Presses on a row or on the empty table's button go out as the
 * signals `watch`, `share` and `race`, carrying a run id or a route.
 */
#include "ui/ranking_screen.h"

#include <algorithm>

#include "engine/ui/picture.h"
#include "engine/ui/scroll_area.h"
#include "rules/route.h"
#include "services/net.h"
#include "services/settings.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

namespace tavro {

RankingScreen::RankingScreen(Services services) : MenuScreen(services) {}

void RankingScreen::_build() {
  add_widget(kit().backdrop(0.75f));
  auto frame = UiKit::vbox(16);
  frame->set_mouse_filter(eng::MouseFilter::Ignore);
  _fill_inside(*frame, 24);  // narrowed on a wide screen by layout()
  _title_bar(*frame, "RANKING DAS DUPLAS");
  _tabs = frame->add_widget(UiKit::hbox(12));
  _tabs->set_mouse_filter(eng::MouseFilter::Ignore);

  auto* panel = frame->add_widget(UiKit::panel());
  panel->set_v_flags(eng::Align::Fill, true);
  auto* scroll = panel->add_widget(std::make_unique<eng::ScrollArea>());
  _list = scroll->add_widget(UiKit::vbox(8));
  _list->set_mouse_filter(eng::MouseFilter::Pass);
  // The player's own best on this device, which needs no server.
  auto* mine = frame->add_widget(UiKit::panel(eng::Color{0.11f, 0.2f, 0.44f, 0.93f}, 22));
  _mine = mine->add_widget(UiKit::hbox(16));
  _mine->set_mouse_filter(eng::MouseFilter::Ignore);
  _frame = add_widget(std::move(frame));

  // The table arrives later through on_message(); the _render() below fills the screen for the
  // meantime.
  if (_svc.net) _svc.net->ask_ranking();
  _render();
}

// Recomputes the frame's side offsets from the current size before the base class lays out its
// part. Until _build() has set `_frame` there is nothing to place.
void RankingScreen::layout() {
  if (_frame) {
    // Centred and no wider than MOST_WIDTH, within the safe area.
    const UiKit::Margins m = UiKit::safe_margins(*this);
    const float edge = 24, l = edge + m.l, r = edge + m.r;
    // Half the width left over goes to each side. Without safe margins, a window of MOST_WIDTH +
    // 248 leaves 200 after the two edges of 24, so `extra` is 100 and the offsets are 124 and
    // -124. A narrower window gives a negative value, which max() turns into 0.
    const float extra = std::max(0.0f, 0.5f * (size().x - l - r - MOST_WIDTH));
    _frame->set_offsets(l + extra, edge + m.t, -(r + extra), -(edge + m.b));
  }
  MenuScreen::layout();
}

void RankingScreen::on_message(const protocol::ServerMessage& m) {
  auto* r = std::get_if<protocol::Ranking>(&m);
  if (!r) return;
  _data = r->data;
  // Cut once in the stored copy, so _render() can walk a route's rows without a limit of its own.
  for (auto& rows : _data->routes)
    if (rows.size() > SHOWN_ROWS) rows.resize(SHOWN_ROWS);
  _render();
}

// Renders on every state change, even with no request sent, because the text shown without a table
// depends on being online. A table already held is kept and not asked for again.
void RankingScreen::on_connection(NetState state) {
  // A connection that came back brings the table this screen could not get.
  if (state == NetState::Online && !_data && _svc.net) _svc.net->ask_ranking();
  _render();
}

// Online, it asks for the table again. Offline, it only starts reconnecting, and on_connection()
// sends the request once the state is Online.
void RankingScreen::retry() {
  if (!_svc.net) return;
  if (_svc.net->online()) {
    _svc.net->ask_ranking();
  } else {
    _svc.net->reconnect_now();
  }
  _render();
}

void RankingScreen::select(int route) {
  _route = route;
  _render();
}

void RankingScreen::_render() {
  // A message or a connection change may come before _build() has made the widgets; the data is
  // kept and drawn by the render at the end of _build().
  if (!_tabs || !_list) return;
  _tabs->free_children();
  for (int i = 0; i < Route::route_count(); ++i) {
    auto* b = _tabs->add_widget(kit().button(std::string(Route::DEFS[std::size_t(i)].name),
                                             i == _route ? UiKit::YELLOW : UiKit::NAVY2, 24, 62));
    b->set_h_flags(eng::Align::Fill, true);
    b->pressed.connect(tracker(), [this, i] { select(i); });
  }
  // Drawn before the early returns below, so the device's record shows even with no table or an
  // empty one.
  _render_mine();
  _list->free_children();
  auto message = [&](const char* t) {
    auto* l = _list->add_widget(kit().text(t, 24));
    l->set_text_align(eng::Align::Center);
  };
  // No table yet: online means the answer is still awaited, while no connection, or no net service
  // at all, offers the retry button.
  if (!_data) {
    if (_svc.net && _svc.net->online()) {
      message("Carregando...");
    } else {
      auto* box = _list->add_widget(UiKit::vbox(18));
      box->set_mouse_filter(eng::MouseFilter::Pass);
      auto* l = box->add_widget(kit().text("Sem conexão com o servidor.", 24));
      l->set_text_align(eng::Align::Center);
      auto* again = box->add_widget(kit().button(RETRY, UiKit::GREEN, 26, 66));
      again->set_h_flags(eng::Align::Center);
      again->set_min_size({360, 66});
      again->pressed.connect(tracker(), [this] { retry(); });
    }
    return;
  }
  // The tabs follow Route::route_count() but the table has protocol::ROUTES entries. A route
  // outside the table is treated as empty instead of being indexed, and gets no button to race it.
  const bool known = _route >= 0 && _route < protocol::ROUTES;
  if (!known || _data->routes[static_cast<std::size_t>(_route)].empty()) {
    // An empty table is an invitation: the sled waiting, the words, and the way to the route.
    auto* box = _list->add_widget(UiKit::vbox(14));
    box->set_mouse_filter(eng::MouseFilter::Pass);
    auto* sled = box->add_widget(
        std::make_unique<eng::Picture>(kit().world_sprite("sled"), eng::Picture::Mode::Fit));
    sled->set_min_size({0, 96});
    sled->set_h_flags(eng::Align::Fill);
    auto* head =
        box->add_widget(kit().label("Nenhuma dupla nesta rota ainda", 30, UiKit::YELLOW, 7));
    head->set_text_align(eng::Align::Center);
    auto* l = box->add_widget(
        kit().text("Ninguém entregou presentes nesta rota ainda. Seja a primeira dupla!", 24));
    l->set_text_align(eng::Align::Center);
    if (known) {
      auto* go = box->add_widget(kit().button(FIRST, UiKit::GREEN, 26, 66));
      go->set_h_flags(eng::Align::Center);
      go->set_min_size({400, 66});
      go->pressed.connect(tracker(), [this] { race.emit(_route); });
    }
    return;
  }
  // Places are counted from the order the rows came in, with no sorting here, so two equal scores
  // still get different places. The first three are yellow.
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
    // A long team name is clipped, leaving the stars, score and buttons their room in the row.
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
    // The handlers take the id by value, since a new Ranking message replaces the rows that `row`
    // refers to.
    const int id = row.id;
    watch_b->pressed.connect(tracker(), [this, id] { watch.emit(id); });
    auto* share_b = line->add_widget(kit().button(SHARE, UiKit::NAVY2, 20, 44));
    share_b->set_v_flags(eng::Align::Center);
    share_b->set_disabled(row.id <= 0);
    share_b->pressed.connect(tracker(), [this, id] { share.emit(id); });
  }
}

void RankingScreen::_render_mine() {
  if (!_mine) return;
  _mine->free_children();
  const BestResult best = _svc.settings ? _svc.settings->best_for(_route) : BestResult{};
  auto* head = _mine->add_widget(kit().label("SEU RECORDE", 26, UiKit::YELLOW, 7));
  head->set_v_flags(eng::Align::Center);
  // Either value above zero counts as a record: a score of 0 with one star is still shown.
  if (best.score <= 0 && best.stars <= 0) {
    auto* none = _mine->add_widget(
        kit().label("Você ainda não jogou esta rota.", 22, eng::Color{1, 1, 1, 0.8f}, 0, false));
    none->set_h_flags(eng::Align::Fill, true);
    none->set_v_flags(eng::Align::Center);
    return;
  }
  auto* where =
      _mine->add_widget(kit().label("neste aparelho", 20, eng::Color{1, 1, 1, 0.7f}, 0, false));
  where->set_h_flags(eng::Align::Fill, true);
  where->set_v_flags(eng::Align::Center);
  auto* stars = _mine->add_widget(std::make_unique<Stars>(best.stars, 13.0f));
  stars->set_v_flags(eng::Align::Center);
  auto* score = _mine->add_widget(kit().label(Hud::fmt_int(best.score), 28, UiKit::WHITE, 7));
  score->set_min_size({150, 0});
  score->set_text_align(eng::Align::End);
  score->set_v_flags(eng::Align::Center);
}

}  // namespace tavro
