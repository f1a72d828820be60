#include "ui/route_screen.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/ui/utf8.h"
#include "look/pal.h"
#include "rules/route.h"
#include "services/net.h"
#include "services/settings.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

// The little picture of a route's world on its card: snow, a winding road, four houses and a
// gift. Lit windows only in the themes whose houses glow.
class RouteArt : public eng::Widget {
 public:
  explicit RouteArt(std::string theme) : theme_name(std::move(theme)) {
    set_mouse_filter(eng::MouseFilter::Ignore);
  }
  std::string theme_name;
  static constexpr float DESIGN_H = 170.0f;

 protected:
  void draw(eng::Canvas& c) override {
    const ThemePalette& p = Pal::get_theme(theme_name);
    if (size().x <= 0 || size().y <= 0) return;
    c.style_box(local_rect(), UiKit::box(p.snow, 18));
    // The picture is drawn for a card about DESIGN_H high and scaled to the card's real size, so
    // houses and gift keep their proportion to the road on a tall card.
    const float k = std::fmax(1.0f, size().y / DESIGN_H);
    const float w = size().x / k, h = size().y / k;
    c.set_transform({0, 0}, 0.0f, {k, k});
    const float letters = static_cast<float>(theme_name.size());
    std::vector<eng::Vec2> upper, band;
    for (float x = 0; x <= w + 8; x += 8) {
      const float mid = 0.55f * h + 0.08f * h * std::sin(0.02f * x + letters);
      upper.push_back({std::fmin(x, w), mid - 0.2f * h});
    }
    band = upper;
    for (auto it = upper.rbegin(); it != upper.rend(); ++it)
      band.push_back({it->x, it->y + 0.4f * h});
    c.polygon(band, p.ice);
    c.polyline(upper, p.snow_shade, 4.0f);
    const char* bodies[] = {"e8384f", "3b82f6", "2fb36b", "f5d0a9"};
    for (int i = 0; i < 4; ++i) {
      const float hx = w * (0.15f + 0.24f * static_cast<float>(i));
      const float hy = (i % 2 == 0) ? 0.3f * h : 0.95f * h;
      const eng::Color body = eng::Color::hex(bodies[i]) * p.tint;
      c.rect({{hx - 14, hy - 22}, {28, 22}}, body);
      const eng::Vec2 roof[] = {{hx - 18, hy - 20}, {hx + 18, hy - 20}, {hx, hy - 38}};
      c.polygon(roof, eng::colors::WHITE * p.tint);
      if (p.glow > 0) c.rect({{hx - 5, hy - 14}, {10, 8}}, eng::Color::hex("ffd27a"));
    }
    c.reset_transform();
    Pal::draw_gift(c, {0.5f * w * k, 0.5f * h * k}, 1.2f * k, eng::Color::hex("e8384f"));
  }
  void resized() override { queue_redraw(); }
};

void ignore_all(eng::Widget& w) {
  w.set_mouse_filter(eng::MouseFilter::Ignore);
}

}  // namespace

RouteScreen::RouteScreen(Services services) : MenuScreen(services) {}

eng::Color RouteScreen::theme_col(std::string_view theme) {
  if (theme == "dusk") return eng::Color::hex("f472b6");
  if (theme == "night") return eng::Color::hex("1e3a8a");
  return eng::Color::hex("7dd3fc");
}

eng::Button* RouteScreen::role_button(Role r) const {
  for (const RoleButton& b : _role_btns)
    if (b.role == r) return b.button;
  return nullptr;
}

eng::Button* RouteScreen::card(int i) const {
  return i >= 0 && i < static_cast<int>(_cards.size()) ? _cards[static_cast<std::size_t>(i)]
                                                       : nullptr;
}

void RouteScreen::_build() {
  // The race chosen here starts on a seed the relay handed out, asked for now if need be.
  if (_svc.net) _svc.net->seed_ahead();
  if (!solo) role = Role::Pilot;
  add_widget(kit().backdrop(0.75f));
  auto frame = UiKit::vbox(16);
  ignore_all(*frame);
  _fill_inside(*frame, 24);

  auto* bar = _title_bar(*frame, solo ? "TREINO COM O REDI-RIV" : "MESMO CELULAR");
  if (solo) {
    auto* you = bar->add_widget(kit().label("Você é:", 24, UiKit::WHITE, 6, false));
    you->set_v_flags(eng::Align::Center);
    std::size_t k = 0;
    for (Role r : {Role::Pilot, Role::Deliverer}) {
      std::string name = UiKit::role_name(to_string(r));
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      auto* b = bar->add_widget(kit().button(name, UiKit::NAVY2, 22, 62));
      b->set_h_flags(eng::Align::Begin);
      b->set_min_size({190, 62});
      b->pressed.connect(tracker(), [this, r] { _set_role(r); });
      _role_btns[k++] = {r, b};
    }
    _set_role(role);
  } else {
    frame->add_widget(
        kit().text("Segurem o celular deitado juntos: quem fica à ESQUERDA pilota o "
                   "trenó, quem fica à DIREITA lança os presentes.",
                   20));
  }

  auto* cards = frame->add_widget(UiKit::hbox(20));
  ignore_all(*cards);
  cards->set_v_flags(eng::Align::Fill, true);
  for (int i = 0; i < Route::route_count() && i < static_cast<int>(_cards.size()); ++i) {
    auto* c = cards->add_widget(_card(i));
    c->set_h_flags(eng::Align::Fill, true);
    c->set_v_flags(eng::Align::Fill, true);
    _cards[static_cast<std::size_t>(i)] = c;
  }
  add_widget(std::move(frame));
}

void RouteScreen::_set_role(Role r) {
  role = r;
  for (const RoleButton& b : _role_btns) {
    if (!b.button) continue;
    const eng::Color col = b.role == r ? UiKit::YELLOW : UiKit::NAVY2;
    const bool light = UiKit::luminance(col) > 0.6f;
    b.button->set_style(eng::Button::NORMAL, UiKit::_btn_box(col, 8));
    b.button->set_style(eng::Button::HOVERED, UiKit::_btn_box(col.lightened(0.06f), 8));
    b.button->set_style(eng::Button::PRESSED, UiKit::_btn_box(col.darkened(0.06f), 2));
    const eng::Color ink = light ? UiKit::INK : UiKit::WHITE;
    for (auto s :
         {eng::Button::NORMAL, eng::Button::HOVERED, eng::Button::PRESSED, eng::Button::FOCUSED})
      b.button->set_text_color(s, ink);
    b.button->set_outline(light ? 0.0f : 6.0f, {0, 0, 0, 0.35f});
  }
}

std::unique_ptr<eng::Button> RouteScreen::_card(int i) {
  const RouteDef& def = Route::DEFS[static_cast<std::size_t>(i)];
  const eng::Color col = theme_col(def.theme);
  auto card = std::make_unique<eng::Button>();
  eng::StyleBox rest = UiKit::box(col, 24, 3, {1, 1, 1, 0.3f});
  eng::StyleBox lit = UiKit::box(col.lightened(0.12f), 24, 4, UiKit::YELLOW);
  rest.shadow_color = lit.shadow_color = {0, 0, 0, 0.35f};
  rest.shadow_size = lit.shadow_size = 12;
  rest.shadow_offset = lit.shadow_offset = {0, 6};
  card->set_style(eng::Button::NORMAL, rest);
  card->set_style(eng::Button::HOVERED, lit);
  card->set_style(eng::Button::PRESSED, lit);
  card->pressed.connect(tracker(), [this, i] {
    _play("click");
    chosen.emit(solo ? solo_mode(role) : RaceMode::Local, i);
  });

  auto col_box = UiKit::vbox(4);
  ignore_all(*col_box);
  col_box->set_anchors(0, 0, 1, 1);
  col_box->set_offsets(14, 14, -14, -16);
  auto* art = col_box->add_widget(std::make_unique<RouteArt>(std::string(def.theme)));
  art->set_v_flags(eng::Align::Fill, true);
  art->set_min_size({0, 120});
  char buf[96];
  std::snprintf(buf, sizeof buf, "ROTA %d", i + 1);
  auto* num = col_box->add_widget(kit().label(buf, 22, UiKit::YELLOW, 6));
  num->set_text_align(eng::Align::Center);
  auto* name = col_box->add_widget(kit().label(std::string(def.name), 34, UiKit::WHITE, 8));
  name->set_text_align(eng::Align::Center);
  std::snprintf(buf, sizeof buf, "%.*s · %d casas", static_cast<int>(def.sub.size()),
                def.sub.data(), def.houses);
  auto* sub = col_box->add_widget(kit().label(buf, 19, UiKit::WHITE, 5, false));
  sub->set_text_align(eng::Align::Center);

  const BestResult best = _svc.settings ? _svc.settings->best_for(i) : BestResult{};
  auto* stars = col_box->add_widget(std::make_unique<Stars>(best.stars, 15.0f));
  stars->set_h_flags(eng::Align::Center);
  const std::string rec =
      best.score > 0 ? "Recorde: " + Hud::fmt_int(best.score) : std::string("Sem recorde");
  auto* rec_label = col_box->add_widget(kit().label(rec, 19, UiKit::WHITE, 5, false));
  rec_label->set_text_align(eng::Align::Center);
  card->add_widget(std::move(col_box));
  return card;
}

}  // namespace tavro
