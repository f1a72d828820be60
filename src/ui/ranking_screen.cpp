#include "ui/ranking_screen.h"

#include <cmath>

#include "engine/ui/scroll_area.h"
#include "rules/route.h"
#include "services/net.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

long long whole(const nlohmann::json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return 0;
  const double d = it->get<double>();
  return std::isfinite(d) && std::fabs(d) < 1e15 ? static_cast<long long>(d) : 0;
}

}  // namespace

RankingScreen::RankingScreen(Services services) : MenuScreen(Kind::RANKING, services) {}

void RankingScreen::_build() {
  add_widget(kit().backdrop(0.75f));
  auto frame = UiKit::vbox(16);
  frame->set_mouse_filter(eng::MouseFilter::Ignore);
  _fill_inside(*frame, 24);
  _title_bar(*frame, "RANKING DAS DUPLAS", back);
  _tabs = frame->add_widget(UiKit::hbox(12));
  _tabs->set_mouse_filter(eng::MouseFilter::Ignore);

  auto* panel = frame->add_widget(UiKit::panel());
  panel->set_v_flags(eng::Align::Fill, true);
  auto* scroll = panel->add_widget(std::make_unique<eng::ScrollArea>());
  _list = scroll->add_widget(UiKit::vbox(8));
  _list->set_mouse_filter(eng::MouseFilter::Pass);
  add_widget(std::move(frame));

  if (_svc.net) {
    _svc.net->message.connect(tracker(), [this](const nlohmann::json& m) { on_message(m); });
    _svc.net->send({{"t", "rank"}});
  }
  _render();
}

void RankingScreen::on_message(const nlohmann::json& m) {
  if (!m.is_object() || m.value("t", "") != "rank") return;
  auto it = m.find("data");
  _data = it != m.end() && it->is_object() ? *it : nlohmann::json::object();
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
  if (_data.is_null()) {
    const bool online = _svc.net && _svc.net->state() == "online";
    message(online ? "Carregando..." : "Sem conexão com o servidor.");
    return;
  }
  const auto rows = _data.find(std::to_string(_route));
  if (rows == _data.end() || !rows->is_array() || rows->empty()) {
    message("Ninguém entregou presentes nesta rota ainda. Seja a primeira dupla!");
    return;
  }
  int pos = 0;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    ++pos;
    auto* line = _list->add_widget(UiKit::hbox(16));
    line->set_mouse_filter(eng::MouseFilter::Pass);
    line->set_min_size({0, 44});
    auto* place = line->add_widget(
        kit().label(std::to_string(pos) + "º", 30, pos <= 3 ? UiKit::YELLOW : UiKit::WHITE, 7));
    place->set_min_size({64, 0});
    place->set_v_flags(eng::Align::Center);
    auto team_it = row.find("team");
    auto* team = line->add_widget(
        kit().label(team_it != row.end() && team_it->is_string() ? team_it->get<std::string>() : "",
                    26, UiKit::WHITE, 0, false));
    team->set_clip_text(true);
    team->set_h_flags(eng::Align::Fill, true);
    team->set_v_flags(eng::Align::Center);
    auto* stars =
        line->add_widget(std::make_unique<Stars>(static_cast<int>(whole(row, "stars")), 13.0f));
    stars->set_v_flags(eng::Align::Center);
    auto* score =
        line->add_widget(kit().label(Hud::fmt_int(whole(row, "score")), 28, UiKit::WHITE, 7));
    score->set_min_size({150, 0});
    score->set_text_align(eng::Align::End);
    score->set_v_flags(eng::Align::Center);
  }
}

}  // namespace tavro
