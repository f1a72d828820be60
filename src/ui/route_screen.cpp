#include "ui/route_screen.h"

#include <array>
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

// The little picture of a route's world on its card, a corner of the race itself: the snow, the
// ice road with its bright lanes and cracks, the route's own houses and trees on both banks (the
// race's pictures, tinted by the theme), the sled on the road with a gift on its way to a chimney,
// and at dusk and night the lamps' glow.
class RouteArt : public eng::Widget {
 public:
  struct Pictures {
    eng::TextureRef houses[4], tree, sled, snowman;
  };
  RouteArt(Theme theme, int route, Pictures pics)
      : theme(theme), _route(route), _pics(std::move(pics)) {
    set_mouse_filter(eng::MouseFilter::Ignore);
  }
  Theme theme;
  static constexpr float DESIGN_H = 170.0f;
  static constexpr float DESIGN_W = 240.0f;

 protected:
  void draw(eng::Canvas& c) override {
    const ThemePalette& p = Pal::get_theme(theme);
    if (size().x <= 0 || size().y <= 0) return;
    c.style_box(local_rect(), UiKit::box(p.snow, 18));
    // Drawn for a picture of about DESIGN_W x DESIGN_H and scaled to fit the card's real size,
    // so houses, road and sled keep their size to one another: a wide card shows more road, a
    // tall one more snow.
    const float k = std::fmax(1.0f, std::fmin(size().y / DESIGN_H, size().x / DESIGN_W));
    const float u = DESIGN_H;
    const float w = size().x / k, h = size().y / k;
    c.set_transform({0, 0}, 0.0f, {k, k});
    const float phase = 1.7f * float(_route);
    const float house_h = 0.46f * u;
    // The road's near and far edges, as parts of the height: the far bank keeps room for its
    // houses on a short card.
    const float r0 = std::fmax(0.36f, (house_h + 14) / h), r1 = r0 + 0.26f;
    auto edge = [&](float x, float base) {
      return base * h + 0.05f * h * std::sin(0.018f * x + phase);
    };
    // Snow shadows, then the road: its band, the bright lanes, a few cracks, the banks' rims.
    for (int i = 0; i < 5; ++i) {
      const float x = 30 + std::fmod(61.0f * float(i) + 37.0f * float(_route), w - 60);
      const float y = i % 2 ? 0.1f * h : 0.93f * h;
      ellipse(c, {x, y}, {18, 5}, p.snow_shade.with_alpha(0.6f));
    }
    std::vector<eng::Vec2> top, bottom, band;
    for (float x = -8; x <= w + 8; x += 8) {
      top.push_back({x, edge(x, r0)});
      bottom.push_back({x, edge(x, r1)});
    }
    band = top;
    band.insert(band.end(), bottom.rbegin(), bottom.rend());
    c.polygon(band, p.ice);
    for (float lane : {r0 + 0.09f, r0 + 0.18f}) {
      std::vector<eng::Vec2> l;
      for (float x = -8; x <= w + 8; x += 8) l.push_back({x, edge(x, lane)});
      c.polyline(l, p.ice_light.with_alpha(0.7f), 3.0f);
    }
    for (int i = 0; i < 3; ++i) {
      const float x = w * (0.2f + 0.3f * float(i)), y = edge(x, r0 + 0.14f);
      const eng::Vec2 crack[] = {{x, y}, {x + 10, y - 3}, {x + 16, y + 1}};
      c.polyline(crack, p.crack, 1.5f);
    }
    c.polyline(top, p.ice_dark, 3.0f);
    c.polyline(bottom, p.snow_shade, 4.0f);

    // The banks: houses and trees stand on their bottom edge, the far ones first.
    auto stand = [&](const eng::TextureRef& t, float x, float y, float height, float alpha = 1) {
      if (!t || t->height() <= 0) return;
      const float wd = height * float(t->width()) / float(t->height());
      ellipse(c, {x, y - 2}, {0.42f * wd, 4}, p.snow_shade);
      c.texture_rect(t, {x - wd / 2, y - height, wd, height}, p.tint.with_alpha(alpha));
    };
    auto glow = [&](float x, float y, float r) {
      if (p.glow <= 0) return;
      c.texture_rect(Pal::glow_tex(), {x - r, y - r, 2 * r, 2 * r},
                     eng::Color(1.0f, 0.8f, 0.45f, 0.45f * p.glow));
    };
    const int first = _route;  // each route opens on different houses
    const float far_y = edge(0.5f * w, r0) - 2;
    glow(0.24f * w, far_y - 0.4f * house_h, 0.6f * house_h);
    stand(_pics.tree, 0.06f * w, far_y - 6, 0.34f * u);
    stand(_pics.houses[first % 4], 0.24f * w, far_y, house_h);
    stand(_pics.tree, 0.46f * w, far_y - 4, 0.3f * u);
    stand(_pics.houses[(first + 1) % 4], 0.66f * w, far_y, house_h);
    stand(_pics.tree, 0.92f * w, far_y - 8, 0.36f * u);
    // On the road: the sled, and a gift arcing from it towards the first chimney.
    const float sx = 0.3f * w, sy = edge(0.3f * w, r0 + 0.22f);
    stand(_pics.snowman, 0.8f * w, edge(0.8f * w, r0 + 0.16f), 0.21f * u);
    if (_pics.sled && _pics.sled->height() > 0) {
      const float sh = 0.2f * u, sw = sh * float(_pics.sled->width()) / float(_pics.sled->height());
      ellipse(c, {sx, sy - 2}, {0.4f * sw, 4}, p.ice_dark.with_alpha(0.6f));
      c.texture_rect(_pics.sled, {sx - sw / 2, sy - sh, sw, sh}, p.tint);
    }
    const float near_y = std::fmin(edge(0.5f * w, r1) + house_h + 6, h - 10);
    glow(0.4f * w, near_y - 0.4f * house_h, 0.6f * house_h);
    stand(_pics.tree, 0.1f * w, near_y - 2, 0.36f * u);
    stand(_pics.houses[(first + 2) % 4], 0.4f * w, near_y, house_h);
    stand(_pics.houses[(first + 3) % 4], 0.8f * w, near_y, house_h);
    // A gift just thrown, the rest of its way to the chimney dotted as the aim guide shows it.
    const eng::Vec2 from{sx + 6, sy - 0.2f * u},
        to{0.66f * w - 0.1f * house_h, far_y - 0.8f * house_h};
    auto arc = [&](float t) {
      return eng::Vec2{from.x + (to.x - from.x) * t,
                       from.y + (to.y - from.y) * t - 40 * t * (1 - t)};
    };
    const eng::Color dot =
        p.glow >= 1.0f ? eng::Color{1, 1, 1, 0.8f} : eng::Color{0.1f, 0.15f, 0.35f, 0.45f};
    for (int i = 4; i < 10; ++i) c.circle(arc(float(i) / 10.0f), 1.8f, dot);
    c.reset_transform();
    // The gift sets a transform of its own, in the widget's units.
    Pal::draw_gift(c, arc(0.28f) * k, 0.55f * k, eng::Color::hex("e8384f"));
  }
  void resized() override {
    // The road and the banks run out of the picture at its sides.
    set_clip(local_rect());
    queue_redraw();
  }

 private:
  static void ellipse(eng::Canvas& c, eng::Vec2 at, eng::Vec2 r, const eng::Color& col) {
    std::array<eng::Vec2, 20> pts;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const float a = eng::TAU * float(i) / float(pts.size());
      pts[i] = at + eng::Vec2{r.x * std::cos(a), r.y * std::sin(a)};
    }
    c.polygon(pts, col);
  }

  int _route;
  Pictures _pics;
};

void ignore_all(eng::Widget& w) {
  w.set_mouse_filter(eng::MouseFilter::Ignore);
}

}  // namespace

RouteScreen::RouteScreen(Services services) : MenuScreen(services) {}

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
      std::string name = UiKit::role_name(r);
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
  for (int i = 0; i < Route::COUNT; ++i) {
    auto* c = cards->add_widget(_card(i));
    c->set_h_flags(eng::Align::Fill, true);
    c->set_v_flags(eng::Align::Fill, true);
    _cards[static_cast<std::size_t>(i)] = c;
    // Keys and controllers start on the first route, not on "VOLTAR".
    if (i == 0) c->set_nav_first(true);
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
  const eng::Color col = Pal::get_theme(def.theme).card;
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
    _play(SoundEffect::Click);
    chosen.emit(solo ? solo_mode(role) : RaceMode::Local, i);
  });

  auto col_box = UiKit::vbox(4);
  ignore_all(*col_box);
  col_box->set_anchors(0, 0, 1, 1);
  col_box->set_offsets(14, 14, -14, -16);
  RouteArt::Pictures pics;
  for (int h = 0; h < 4; ++h) pics.houses[h] = kit().world_sprite("house" + std::to_string(h + 1));
  pics.tree = kit().world_sprite("tree1");
  pics.sled = kit().world_sprite("sled");
  pics.snowman = kit().world_sprite("snowman");
  auto* art = col_box->add_widget(std::make_unique<RouteArt>(def.theme, i, std::move(pics)));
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
