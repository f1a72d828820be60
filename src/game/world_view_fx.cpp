// The world view's moving marks and event effects: the overlay and air layers, redrawn every
// frame, and what each simulation event leaves on screen.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/tween.h"
#include "game/popup_text.h"
#include "game/world_view.h"
#include "services/assets.h"

namespace tavro {

using eng::Color;
using V = eng::Vec2;

namespace {

V ev(Vec2 v) {
  return {v.x, v.y};
}

double progress(double now, double t0, double T) {
  return T > 0 ? std::clamp((now - t0) / T, 0.0, 1.0) : 1.0;
}

std::string fmt(const char* f, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

const Color WHITE = eng::colors::WHITE;
Color hx(const char* s) {
  return Color::hex(s);
}

}  // namespace

void WorldView::_draw_overlay(eng::Canvas& c) {
  if (!sim) return;
  const RaceSim& S = *sim;
  const Color shadow(0.05f, 0.1f, 0.25f, 0.25f);
  if (sled && sled->visible()) {
    const float z = float(S.air_z());
    c.set_transform(ev(_sled_pos()) + V{0.4f * z, 6}, 0, {1, 0.38f});
    c.circle({0, 0}, 46 * (1 - z / 200), shadow);
  }
  for (const GiftFlight& f : S.flights) {
    const float k = float(progress(view_t, f.t0, f.T));
    c.set_transform(lerp(ev(f.from), ev(f.to), k), 0, {1, 0.45f});
    c.circle({0, 0}, 12, shadow);
  }
  for (const Snowball& b : S.balls) {
    const float k = float(progress(view_t, b.t0, b.T));
    c.set_transform(ev(b.to), 0, {1, 0.5f});
    if (k > 0) c.circle({0, 0}, 46 * k, Color(1.0f, 0.25f, 0.25f, 0.28f));
    c.arc({0, 0}, 46, 0, eng::TAU, 0, Color(1, 1, 1, 0.7f), 8);
    c.arc({0, 0}, 46, 0, eng::TAU, 0, Color(1.0f, 0.2f, 0.2f, 0.6f + 0.4f * k), 4.5f);
  }
  c.reset_transform();
}

void WorldView::_draw_air(eng::Canvas& c) {
  _marked.clear();
  _pending_drawn.clear();
  if (!sim) return;
  const RaceSim& S = *sim;
  const float pulse = float(0.5 + 0.5 * std::sin(6 * view_t));
  const Color ring_back(0.1f, 0.1f, 0.2f, 0.5f);
  const Color yellow = hx("ffd84a");

  // 1. Chimney markers of the houses still waiting for their gift, and the gifts that landed
  // on this device and wait for the pilot's device to count them.
  const auto [lo, hi] = _visible_x();
  for (const House& h : route->houses) {
    if (h.chim.x < lo || h.chim.x > hi) continue;
    if (auto p = _pending.find(h.id); p != _pending.end()) {
      _draw_pending(c, h, p->second);
      _pending_drawn.push_back(h.id);
      continue;
    }
    if (S.delivered.count(h.id)) continue;
    _marked.push_back(h.id);
    const Color col = marker_color(h, view_t);
    float r = 30;
    if (h.kind == HouseKind::Star) {
      r = 25;
      Pal::draw_star(c, ev(h.chim) + V{0, -52 - 4 * pulse}, 18, yellow);
    }
    c.set_transform(ev(h.chim), 0, {1, 0.62f});
    c.arc({0, 0}, r + 3 * pulse, 0, eng::TAU, 0, ring_back, 7);
    c.arc({0, 0}, r + 3 * pulse, 0, eng::TAU, 0, col, 4);
    c.reset_transform();
    if (h.kind != HouseKind::Star) {
      const V a = ev(h.chim) + V{0, -r - 14 - 6 * pulse};
      std::array<V, 3> tri{a + V{-9, -12}, a + V{9, -12}, a};
      c.polygon(tri, col);
    }
  }

  // 2. The aim guide: the very arc a gift let go now would fly, from over the sled down into the
  // ring where it lands; dark-edged dots and ring, so they read on pale snow, ice and night alike.
  // The ring is green over a chimney still waiting, red over one that will be smoking by then.
  if (aim_on) {
    const AimOver over = aim_over();
    Color col = WHITE;
    if (!aim_ok)
      col = Color(1, 0.55f, 0.55f, 0.9f);
    else if (over == AimOver::FreeChimney)
      col = hx("4ade80");
    else if (over == AimOver::Smoking)
      col = hx("ff5a3c");
    const Color edge(0.04f, 0.07f, 0.2f, 0.8f);
    const V from = ev(aim_from), to = ev(aim_to);
    const float hgt = 40 + 0.35f * (to - from).length();
    constexpr int DOTS = 13;
    for (int i = 1; i < DOTS; ++i) {
      const float k = float(i) / DOTS;
      const V p = lerp(from, to, k) - V{0, std::sin(k * eng::PI) * hgt + 40 * (1 - k)};
      c.circle(p, 8.0f, edge);
      c.circle(p, 5.5f, col);
    }
    const float r = over == AimOver::FreeChimney ? 30 + 3 * pulse : 26;
    c.set_transform(to, 0, {1, 0.62f});
    c.arc({0, 0}, r, 0, eng::TAU, 0, edge, 10);
    c.arc({0, 0}, r, 0, eng::TAU, 0, col, 5);
    c.reset_transform();
    c.line(to + V{-10, 0}, to + V{10, 0}, edge, 6);
    c.line(to + V{0, -8}, to + V{0, 8}, edge, 6);
    c.line(to + V{-9, 0}, to + V{9, 0}, col, 3);
    c.line(to + V{0, -7}, to + V{0, 7}, col, 3);
  }

  // 3. Gifts in flight, landing exactly on their target.
  for (const GiftFlight& f : S.flights) {
    const float k = float(progress(view_t, f.t0, f.T));
    const V from = ev(f.from), to = ev(f.to);
    const float hgt = 40 + 0.35f * (to - from).length();
    const float arc = std::sin(k * eng::PI);
    const V p = lerp(from, to, k) - V{0, arc * hgt} - V{0, 40 * (1 - k)};
    Pal::draw_gift(c, p, 1.15f + 0.35f * arc, Pal::gift_color(f.id), 7 * k);
  }

  // 4. Snowballs.
  for (const Snowball& b : S.balls) {
    const float k = float(progress(view_t, b.t0, b.T));
    const V p = lerp(ev(b.from), ev(b.to), k) - V{0, std::sin(k * eng::PI) * 120};
    c.circle(p, 13, hx("1b2a44"));
    c.circle(p, 10.5f, WHITE);
    c.circle(p + V{-3, -3}, 4, hx("dbeafe"));
  }

  // 5. Stars circling over a stunned sled.
  if (S.stun > 0 && sled && sled->visible()) {
    for (int i = 0; i < 3; ++i) {
      const float a = float(6 * view_t) + float(i) * eng::TAU / 3;
      Pal::draw_star(c, ev(_sled_pos()) + V{34 * std::cos(a), -86 + 10 * std::sin(a)}, 9, yellow);
    }
  }
}

WorldView::AimOver WorldView::aim_over() const {
  if (!sim || !aim_on) return AimOver::Nothing;
  const House* h = sim->target_house(aim_to);
  if (!h || _pending.count(h->id)) return AimOver::Nothing;  // a gift is on its way there
  const double lands = view_t + RaceSim::flight_time(aim_from.distance_to(aim_to));
  return Route::smoke_on(*h, lands) ? AimOver::Smoking : AimOver::FreeChimney;
}

void WorldView::_draw_pending(eng::Canvas& c, const House& h, int gift) {
  // The gift sits in the chimney inside a dark ring whose dots chase each other round: counted
  // here already, not yet by the race itself. Unlike a marker it has no arrow and no colour of
  // its own, and unlike a house done it still shows something waiting.
  const V at = ev(h.chim);
  c.set_transform(at, 0, {1, 0.62f});
  c.arc({0, 0}, 34, 0, eng::TAU, 0, Color(0.1f, 0.1f, 0.2f, 0.5f), 9);
  c.reset_transform();
  constexpr int DOTS = 12;
  const float turn = float(3.0 * view_t);
  for (int i = 0; i < DOTS; ++i) {
    const float a = turn - float(i) * eng::TAU / DOTS;
    // A tail: the leading dot is whole and bright, the ones behind it shrink and fade.
    const float k = 1.0f - float(i) / DOTS, alpha = 0.25f + 0.75f * k;
    const V dot = at + V{34 * std::cos(a), 34 * 0.62f * std::sin(a)};
    // Each dot on a dark rim of its own: the ring is squashed thinner than a dot at its top and
    // bottom, where a cream dot on white snow would vanish.
    c.circle(dot, 3.0f + 2.5f * k, Color(0.1f, 0.1f, 0.2f, 0.8f * alpha));
    c.circle(dot, 1.5f + 2.5f * k, Color(1.0f, 0.97f, 0.85f, alpha));
  }
  const float bob = float(2 * std::sin(5 * view_t));
  Pal::draw_gift(c, at + V{0, -16 + bob}, 1.2f, Pal::gift_color(gift));
}

void WorldView::set_pending(std::map<int, int> houses) {
  if (houses == _pending) return;
  for (const auto& [id, gift] : _pending) {
    if (houses.count(id) || !sim || !route || sim->delivered.count(id)) continue;
    const auto h = std::find_if(route->houses.begin(), route->houses.end(),
                                [house = id](const House& x) { return x.id == house; });
    if (h != route->houses.end())
      burst(h->chim + Vec2{0, -16}, {WHITE, hx("dbeafe"), Pal::gift_color(gift)}, 16, 170, 160, 6);
  }
  _pending = std::move(houses);
}

bool WorldView::_fx_take() {
  if (_fx_frame >= FX_PER_FRAME || _fx_alive >= FX_ALIVE) return false;
  _fx_frame += 1;
  _fx_alive += 1;
  return true;
}

namespace {
// How far a text rises in its first second, and where its top stands above its origin (both
// in view units at the world's zoom of 1).
constexpr float RISE = 70.0f;
constexpr float POPUP_TOP = 30.0f;
constexpr double POPUP_RISE_S = 1.0;
}  // namespace

eng::Rect WorldView::_popup_rect(const Popup& p, double age) const {
  const float k = _zoom * p.item->scale().x;
  const float rise = RISE * _zoom * float(std::min(1.0, age / POPUP_RISE_S));
  const float w = p.item->width() * k, h = (p.size * 1.25f) * k;
  return {p.from.x - 0.5f * w, p.from.y - rise - POPUP_TOP * k, w, h};
}

std::vector<eng::Rect> WorldView::popup_rects() const {
  std::vector<eng::Rect> out;
  for (const Popup& p : _popups)
    if (p.item->visible()) out.push_back(_popup_rect(p, p.age));
  return out;
}

eng::Item* WorldView::popup(const std::string& text, Vec2 at, const Color& col, float size) {
  if (!_fx_take()) return nullptr;
  auto* p = add<PopupText>(_assets ? _assets->title_font() : nullptr, text, col, size);
  p->set_top(-POPUP_TOP);
  p->set_z(20);
  Popup pop{p, to_view(at) + V{0, -10 * _zoom}, size, 0.0};
  // Started low enough, and far enough from the sides, that its whole rise stays in the view
  // below the interface's top band; and below every text still rising that it would meet (they
  // all rise alike, so one started below another's foot never reaches it).
  const V view = _view_size();
  const auto [top, bottom] = covered_bands(_covered, view);
  const float full = _zoom;  // its box at full size
  const float w = p->width() * full, h = size * 1.25f * full;
  const float half = 0.5f * w + 8;
  if (view.x > 2 * half) pop.from.x = std::clamp(pop.from.x, half, view.x - half);
  const float highest = top + (RISE + POPUP_TOP) * full + 4;
  const float lowest = std::max(highest, view.y - bottom - h);
  pop.from.y = std::clamp(pop.from.y, highest, lowest);
  // A pass per text at most: each push moves it below one more.
  for (std::size_t pass = 0, moved = 1; moved && pass <= _popups.size(); ++pass) {
    moved = 0;
    for (const Popup& q : _popups) {
      const float qk = _zoom, qw = q.item->width() * qk, qh = q.size * 1.25f * qk;
      const bool across = std::abs(q.from.x - pop.from.x) < 0.5f * (qw + w);
      // The other text keeps ahead in its rise, and so moves up towards one started above it
      // (by as much as it has risen by now) and away from one below: what it must leave clear
      // runs from its top now to its foot where it started.
      const float q_top = q.from.y - POPUP_TOP * qk, n_top = pop.from.y - POPUP_TOP * full;
      const float q_up = RISE * qk * float(std::min(1.0, q.age / POPUP_RISE_S));
      // Room for both to overshoot their size as they pop in.
      const float gap = 0.1f * (qh + h) + 2;
      // Half a unit of slack: the sums round, and a text just placed must not count as on it.
      if (across && n_top < q_top + qh + gap - 0.5f && n_top + h + gap > q_top - q_up) {
        pop.from.y = q_top + qh + gap + POPUP_TOP * full;
        moved = 1;
      }
    }
  }
  // A flood of texts piles up to the foot of the view, not past it.
  pop.from.y = std::min(pop.from.y, lowest);
  _popups.push_back(pop);
  p->set_scale(0.4f);
  p->tween()
      .scale_to(*p, {1, 1}, 0.18)
      .ease(eng::Trans::Back, eng::Ease::Out)
      .wait(POPUP_RISE_S - 0.18)
      .fade_to(*p, 0.0f, 0.3)
      .ease(eng::Trans::Linear)
      .call([this, p] {
        _fx_done();
        std::erase_if(_popups, [p](const Popup& q) { return q.item == p; });
        p->queue_free();
      });
  _place_popups(0.0);
  return p;
}

void WorldView::_place_popups(double dt) {
  if (!cam) return;
  const eng::Affine to_world = cam->view_transform(_view_size()).inverse();
  // The race's end has the screen's middle for its own word: the texts still rising give way.
  const bool over = sim && sim->over;
  for (Popup& p : _popups) {
    p.age += dt;
    const float rise = RISE * _zoom * float(std::min(1.0, p.age / POPUP_RISE_S));
    p.item->set_position(to_world.apply(p.from - V{0, rise}));
    if (over) p.item->set_visible(false);
  }
}

eng::Item* WorldView::burst(Vec2 at, const std::vector<Color>& colors, int n, double speed,
                            double grav, double size) {
  if (!_fx_take()) return nullptr;
  eng::EmitterConfig cfg;
  cfg.amount = std::max(1, n);
  cfg.lifetime = 0.9;
  cfg.one_shot = true;
  cfg.explosiveness = 0.95f;
  cfg.dir_x = 0, cfg.dir_y = -1;
  cfg.spread_deg = 180;
  cfg.speed_min = float(0.4 * speed), cfg.speed_max = float(speed);
  cfg.gravity_y = float(grav);
  cfg.size_min = float(0.5 * size), cfg.size_max = float(size);
  cfg.spin_min_deg = -400, cfg.spin_max_deg = 400;
  std::vector<eng::ParticleColor> pc;
  for (const Color& c : colors) pc.push_back({c.r, c.g, c.b, c.a});
  cfg.ramp = eng::ColorRamp::even(pc);
  cfg.ramp_mode = eng::RampMode::RANDOM_PICK;
  auto* b = add<ParticleItem>(cfg, _fx.particle_seed());
  b->set_position(ev(at));
  b->set_z(15);
  b->after(1.4, [this, b] {
    _fx_done();
    b->queue_free();
  });
  return b;
}

void WorldView::_lost_gift(Vec2 at) {
  if (!_fx_take()) return;
  const Color col = Pal::GIFT_COLORS[size_t(_fx.scatter_int(0, int(Pal::GIFT_COLORS.size()) - 1))];
  const double tx = at.x + _fx.scatter(-160, 40);
  const double ty = at.y + _fx.scatter(-140, 140);
  const float angle = float(_fx.scatter(-8, 8));
  auto* g = add();
  g->set_draw([col](eng::Canvas& c) { Pal::draw_gift(c, {0, 0}, 1.1f, col); });
  g->set_position(ev(at) + V{0, -40});
  g->set_z(12);
  g->tween()
      .move_x_to(*g, float(tx), 0.8)
      .ease(eng::Trans::Linear)
      .with()
      .move_y_to(*g, float(ty - 90), 0.3)
      .ease(eng::Trans::Quad, eng::Ease::Out)
      .with()
      .move_y_to(*g, float(ty), 0.5)
      .ease(eng::Trans::Bounce, eng::Ease::In)
      .delay(0.3)
      .with()
      .rotate_to(*g, angle, 0.8)
      .ease(eng::Trans::Linear)
      .wait(0.6)
      .fade_to(*g, 0.0f, 0.6)
      .ease(eng::Trans::Linear)
      .call([this, g] {
        _fx_done();
        g->queue_free();
      });
}

void WorldView::_squash(int house) {
  auto it = _houses.find(house);
  if (it == _houses.end()) return;
  eng::Sprite* s = it->second.node;
  const float k = float(Route::HOUSE_SCALE);
  s->tween()
      .scale_to(*s, {k * 1.08f, k * 0.93f}, 0.08)
      .ease(eng::Trans::Linear)
      .scale_to(*s, {k, k}, 0.25)
      .ease(eng::Trans::Elastic, eng::Ease::Out);
}

void WorldView::_wobble(int snowman) {
  eng::Sprite* s = obstacle_node(snowman);
  if (!s) return;
  s->tween()
      .rotate_to(*s, 0.5f, 0.12)
      .ease(eng::Trans::Linear)
      .rotate_to(*s, -0.3f, 0.12)
      .ease(eng::Trans::Linear)
      .rotate_to(*s, 0.0f, 0.2)
      .ease(eng::Trans::Linear);
}

void WorldView::_fling(int penguin) {
  eng::Sprite* s = obstacle_node(penguin);
  if (!s || std::find(_flung.begin(), _flung.end(), penguin) != _flung.end()) return;
  _flung.push_back(penguin);
  const float dir = s->position().y - float(_sled_pos().y) < 0 ? -1.0f : 1.0f;
  s->tween()
      .move_to(*s, s->position() + V{220, 260 * dir}, 0.9)
      .ease(eng::Trans::Linear)
      .with()
      .rotate_to(*s, 6 * eng::PI, 0.9)
      .ease(eng::Trans::Linear)
      .fade_to(*s, 0.0f, 0.3)
      .ease(eng::Trans::Linear);
}

void WorldView::on_event(const SimEvent& e) {
  const Vec2 sp = _sled_pos();
  switch (e.k) {
    case EventKind::Deliver:
      burst(e.pos, {hx("ffd84a"), hx("e8384f"), hx("2fb36b"), hx("3b82f6"), WHITE}, 34, 320, 300,
            7);
      popup(fmt("+%d", e.pts) + (e.air ? "  AÉREA!" : ""), e.pos + Vec2{0, -30}, hx("ffd84a"), 40);
      if (e.combo >= 2) popup(fmt("COMBO x%d", e.combo), e.pos + Vec2{0, -80}, hx("7dd3fc"), 30);
      _squash(e.h);
      break;
    case EventKind::Burn:
      burst(e.pos, {hx("ff5a3c"), hx("fbbf24"), hx("444444")}, 22, 200, -60, 9);
      popup("QUEIMOU!", e.pos + Vec2{0, -40}, hx("ff7a59"), 34);
      break;
    case EventKind::Miss:
      burst(e.pos, {WHITE, hx("dbeafe")}, 14, 120, 200, 6);
      popup("errou", e.pos + Vec2{0, -20}, Color(1, 1, 1, 0.9f), 26);
      break;
    case EventKind::Hat:
      burst(e.pos + Vec2{0, -60}, {hx("1b1530"), hx("e8384f"), WHITE}, 18, 260, 300, 7);
      popup("NA CARTOLA!", e.pos + Vec2{0, -90}, hx("f0abfc"), 34);
      _wobble(e.o);
      break;
    case EventKind::GoblinKo:
      burst(e.pos + Vec2{0, -40}, {hx("ffd84a"), WHITE}, 20, 240, 300, 7);
      popup("RANZINZA KO! +50", e.pos + Vec2{0, -90}, hx("a3e635"), 34);
      break;
    case EventKind::Crash:
      burst(e.pos, {WHITE, hx("dbeafe")}, 24, 260, 300, 8);
      if (e.kind == ObstacleKind::Penguin) {
        popup("QUÉÉÉ!", e.pos + Vec2{0, -60}, hx("fde68a"), 34);
        _fling(e.id);
      } else {
        popup(e.lost == 0 ? "POF!" : "POF!  -1 presente", e.pos + Vec2{0, -70}, hx("fca5a5"), 30);
      }
      shake(0.8);
      if (e.lost > 0 && e.kind != ObstacleKind::Penguin) _lost_gift(sp);
      break;
    case EventKind::Splash:
      burst(e.pos, {hx("bfdbfe"), WHITE, hx("60a5fa")}, 40, 340, 500, 9);
      popup("TCHIBUM!", e.pos + Vec2{0, -60}, hx("93c5fd"), 42);
      shake(1.0);
      for (int i = 0; i < e.lost; ++i) _lost_gift(e.pos);
      break;
    case EventKind::Respawn:
      burst(sp, {WHITE}, 16, 160, 0, 6);
      break;
    case EventKind::Jump:
      popup("UHUL!", sp + Vec2{0, -110}, hx("fde68a"), 30);
      break;
    case EventKind::Land:
      burst(sp, {WHITE, hx("dbeafe")}, 18, 200, 200, 7);
      shake(0.3);
      break;
    case EventKind::Turbo:
      popup("TURBO!", sp + Vec2{40, -100}, hx("67e8f9"), 32);
      break;
    case EventKind::Depot:
      for (const Depot& d : route->depots) {
        if (d.id != e.id) continue;
        burst(d.pos, {hx("e8384f"), hx("2fb36b"), hx("ffd84a")}, 26, 280, 300, 7);
        popup(fmt("+%d presentes", e.add), d.pos + Vec2{0, -90}, hx("86efac"), 34);
      }
      break;
    case EventKind::BallHit:
      burst(e.pos + Vec2{0, -40}, {WHITE}, 24, 260, 300, 8);
      popup("BOLADA!", e.pos + Vec2{0, -100}, hx("fca5a5"), 34);
      shake(0.6);
      if (e.lost > 0) _lost_gift(e.pos);
      break;
    case EventKind::BallMiss:
      burst(e.pos, {WHITE}, 12, 120, 200, 6);
      break;
    case EventKind::Bank:
      burst(e.pos, {WHITE}, 10, 140, 200, 6);
      break;
    case EventKind::Finish:
      burst(sp + Vec2{0, -60}, {hx("ffd84a"), hx("e8384f"), hx("2fb36b"), hx("3b82f6"), WHITE}, 60,
            480, 300, 7);
      break;
    default:  // throw, ball, timeup, end, nogift: drawn from the simulation's lists, or nothing
      break;
  }
}

}  // namespace tavro
