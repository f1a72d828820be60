#include "game/world_view.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/image.h"
#include "engine/scene.h"
#include "game/decor.h"
#include "game/terrain_chunk.h"
#include "game/world_sprites.h"
#include "services/assets.h"

namespace tavro {

using eng::Color;

namespace {

eng::Vec2 ev(Vec2 v) {
  return {v.x, v.y};
}

}  // namespace

WorldView::WorldView(const Assets* assets, std::uint64_t fx_seed, WorldSprites* sprites)
    : _assets(assets),
      _fx(fx_seed),
      _tex(sprites ? sprites->for_race(assets) : WorldSprites::load(assets)) {}

float WorldView::obj_scale(std::string_view key) {
  for (const auto& [k, v] : OBJ_SCALE)
    if (k == key) return v;
  return 1.0f;
}

const eng::TextureRef& WorldView::tex(std::string_view key) const {
  auto it = _tex.find(key);
  if (it != _tex.end()) return it->second;
  static const eng::TextureRef none = eng::placeholder_image();
  return none;
}

Color WorldView::marker_color(const House& h, double t) {
  if (h.kind != HouseKind::Smoke) return Color::hex("ffd84a");
  if (Route::smoke_on(h, t)) return Color::hex("ff5a3c");
  if (Route::smoke_left(h, t) < 0.5) return Color::hex("fbbf24");
  return Color::hex("4ade80");
}

const WorldView::HouseNode* WorldView::house_node(int id) const {
  auto it = _houses.find(id);
  return it == _houses.end() ? nullptr : &it->second;
}
eng::Sprite* WorldView::obstacle_node(int id) const {
  auto it = _obst.find(id);
  return it == _obst.end() ? nullptr : it->second;
}
eng::Sprite* WorldView::goblin_node(int id) const {
  auto it = _goblins.find(id);
  return it == _goblins.end() ? nullptr : it->second;
}
eng::Sprite* WorldView::depot_node(int id) const {
  auto it = _depots.find(id);
  return it == _depots.end() ? nullptr : it->second;
}

eng::Sprite* WorldView::_spr(std::string_view key, float k, Vec2 pos) {
  auto* s = sorted->add<eng::Sprite>(tex(key), eng::Sprite::Anchor::BottomCenter);
  s->set_scale(k);
  s->set_position(ev(pos));
  s->set_modulate(pal->tint);
  return s;
}

eng::Sprite* WorldView::_glow(eng::Item& parent, eng::Vec2 at, float size, const Color& col) {
  auto* g = parent.add<eng::Sprite>(Pal::glow_tex());
  g->set_position(at);
  g->set_scale(size / float(Pal::GLOW_SIZE));
  g->set_modulate(col);
  Pal::add_material().apply(*g);
  g->set_z(GLOW_Z, false);
  ++_glows;
  return g;
}

void WorldView::setup(const RaceSim& s) {
  if (sim) return;  // the scene is built once; a second call would stack a second world
  sim = &s;
  route = &s.route();
  pal = &Pal::get_theme(route->theme);
  if (scene()) scene()->set_clear_color(pal->snow);

  ground = add();
  // Terrain under markings, whatever stretch each was built with.
  _terrain = ground->add();
  _marks = ground->add();
  overlay = add();
  overlay->set_draw([this](eng::Canvas& c) { _draw_overlay(c); });
  sorted = add();
  sorted->set_y_sort(true);
  air = add();
  air->set_z(10);
  air->set_draw([this](eng::Canvas& c) { _draw_air(c); });
  cam = add<eng::Camera>();
  cam->set_zoom(ZOOM);
  cam->make_current();

  _build_sled();
  _build_to(Route::START_X + BUILD_STRETCH);

  _cam_y = route->center(s.pos.x);
  cam->set_position({float(s.pos.x + _lead), float(_cam_y)});
}

bool WorldView::build_more() {
  if (!sim || _built_to >= route->length + 2400) return false;
  _build_to(_built_to + BUILD_STRETCH);
  return true;
}

void WorldView::build_all() {
  while (build_more()) {
  }
}

void WorldView::_build_to(double b) {
  const double a = _built_to;
  _built_to = b;
  const Route& R = *route;
  auto here = [a, b](double x) { return x >= a && x < b; };
  // 1. Terrain, from well before the start to well past the finish.
  for (double x = -1200; x < R.length + 2400; x += CHUNK) {
    if (!here(x)) continue;
    auto* ch = _terrain->add<TerrainChunk>();
    ch->setup(R, x, x + CHUNK, *pal);
  }
  // 2. Markings on the ice.
  auto marking = [&](Decor::Kind kind, Vec2 pos, Decor::Data data) {
    auto* d = _marks->add<Decor>(kind);
    d->set_position(ev(pos));
    d->data = std::move(data);
    d->route = &R;
    d->pal = pal;
    d->set_modulate(pal->tint);
    return d;
  };
  for (const Hole& h : R.holes)
    if (here(h.pos.x)) marking(Decor::Kind::Hole, h.pos, h);
  for (const Ramp& r : R.ramps)
    if (here(r.pos.x)) marking(Decor::Kind::Ramp, r.pos, r);
  for (const TurboPad& t : R.turbos)
    if (here(t.pos.x)) marking(Decor::Kind::Turbo, t.pos, t);
  // 3. Scenery.
  auto scenery = [&](Decor::Kind kind, const DecorItem& d) {
    auto* it = sorted->add<Decor>(kind);
    it->s = float(d.s);
    it->pal = pal;
    it->set_position(ev(d.pos));
    it->set_modulate(pal->tint);
    return it;
  };
  for (const DecorItem& d : R.decor) {
    if (!here(d.pos.x)) continue;
    switch (d.kind) {
      case DecorKind::Finish:
        marking(Decor::Kind::Finish, d.pos, d);
        break;
      case DecorKind::Xmas:
        _spr("tree", obj_scale("tree") * float(d.s), d.pos);
        break;
      case DecorKind::Pine:
        scenery(Decor::Kind::Pine, d);
        break;
      case DecorKind::Mound:
        scenery(Decor::Kind::Mound, d);
        break;
      case DecorKind::Lamp: {
        Decor* lamp = scenery(Decor::Kind::Lamp, d);
        if (pal->glow > 0) _glow(*lamp, {0, -88}, 150, Color(1.0f, 0.75f, 0.4f, 0.55f * pal->glow));
        break;
      }
    }
  }
  // 4. Houses.
  for (const House& h : R.houses) {
    if (!here(h.base.x)) continue;
    const HouseModel& m = Route::HOUSES[size_t(h.v)];
    auto* spr = _spr(m.tex, float(Route::HOUSE_SCALE), h.base);
    HouseNode node{spr, nullptr};
    const float k = float(Route::HOUSE_SCALE);
    if (h.kind == HouseKind::Smoke) {
      eng::EmitterConfig cfg;
      cfg.amount = 18;
      cfg.lifetime = 1.1;
      cfg.dir_x = 0, cfg.dir_y = -1;
      cfg.spread_deg = 18;
      cfg.speed_min = 40, cfg.speed_max = 80;
      cfg.gravity_x = 14, cfg.gravity_y = -20;
      cfg.size_min = 14, cfg.size_max = 26;
      cfg.ramp = eng::ColorRamp({{0.0f, {1.0f, 0.55f, 0.15f, 0.95f}},
                                 {0.25f, {0.35f, 0.35f, 0.38f, 0.85f}},
                                 {1.0f, {0.5f, 0.5f, 0.55f, 0.0f}}});
      node.smoke = spr->add<ParticleItem>(cfg, _fx.particle_seed());
      node.smoke->set_position(ev((h.chim - h.base) * (1.0 / k)));
      node.smoke->set_emitting(false);
    }
    if (pal->glow > 0) {
      const float H = float(m.size.y) * k;
      _glow(*spr, eng::Vec2{0, -0.32f * H} / k, 420, Color(1.0f, 0.72f, 0.35f, 0.5f * pal->glow));
    }
    _houses[h.id] = node;
    if (h.kind == HouseKind::Smoke) _smoke_houses.push_back(&h);
  }
  // 5. Obstacles, stood on their foot (a log lies centred on its place).
  for (const Obstacle& o : R.obstacles) {
    if (!here(o.pos.x)) continue;
    std::string_view key = obstacle_kind_name(o.kind);
    eng::Sprite* spr;
    if (o.kind == ObstacleKind::Log) {
      spr = _spr(key, obj_scale(key), o.pos);
      spr->set_anchor(eng::Sprite::Anchor::Center);
    } else {
      spr = _spr(key, obj_scale(key), o.pos + Vec2{0, 0.7 * o.r});
    }
    _obst[o.id] = spr;
    if (o.kind == ObstacleKind::Penguin) _penguins.push_back(&o);
  }
  // 6. Goblins; those below the road face the other way.
  for (const Goblin& g : R.goblins) {
    if (!here(g.pos.x)) continue;
    auto* spr = _spr("goblin", obj_scale("goblin"), g.pos);
    spr->set_flip_h(g.side > 0);
    _goblins[g.id] = spr;
    _goblin_nodes.emplace_back(&g, spr);
  }
  // 7. Depots.
  for (const Depot& d : R.depots)
    if (here(d.pos.x)) _depots[d.id] = _spr("depot", obj_scale("depot"), d.pos + Vec2{0, 26});
  // The sled stays the last of the depth layer, in front of whatever stands level with it.
  if (sled) sled->set_index(sorted->children().size() - 1);
}

void WorldView::_build_sled() {
  // 8. The sled: an untinted holder at its ground position, the image, its glow, the spray.
  sled = sorted->add();
  sled->set_position(ev(sim->pos));
  sled_spr = sled->add<eng::Sprite>(tex("sled"), eng::Sprite::Anchor::BottomCenter);
  sled_spr->set_offset({0, 18});
  sled_spr->set_scale(SLED_SCALE);
  sled_spr->set_modulate(pal->tint);
  if (pal->glow > 0) _glow(*sled, {30, -30}, 520, Color(1.0f, 0.85f, 0.55f, 0.45f * pal->glow));
  eng::EmitterConfig sp;
  sp.amount = 40;
  sp.lifetime = 0.55;
  sp.dir_x = -1, sp.dir_y = 0;
  sp.spread_deg = 35;
  sp.speed_min = 60, sp.speed_max = 140;
  sp.gravity_y = 160;
  sp.size_min = 3, sp.size_max = 7;
  sp.color = {1, 1, 1, 0.9f};
  sp.ramp = eng::ColorRamp({{0.0f, {1, 1, 1, 0.95f}}, {1.0f, {1, 1, 1, 0.0f}}});
  sp.local_coords = false;
  spray = sled->add<ParticleItem>(sp, _fx.particle_seed());
  spray->set_position({-40, 0});
  spray->set_behind_parent(true);
}

eng::Vec2 WorldView::_view_size() const {
  return scene() ? scene()->view_size() : eng::Vec2{1280, 720};
}

eng::Vec2 WorldView::to_view(Vec2 world) const {
  if (!cam) return ev(world);
  return cam->view_transform(_view_size()).apply(ev(world));
}

namespace {

// How much earlier than it comes within range a chimney starts to be framed, in world units, and
// how fast the framing eases towards what those chimneys ask for (per second). A chimney within
// range is framed at once, whatever the easing: by then the camera is mostly there.
constexpr double FRAME_LOOK = 260.0;
constexpr double FRAME_RATE = 5.0;
constexpr double FRAME_PAN = 420.0;
// How far past the view's leading edge a chimney starts to be kept clear of the HUD's bands.
constexpr double FRAME_AHEAD = 420.0;
// Room kept around a framed marker: the shake (18 units at most) and a little air.
constexpr float FRAME_PAD = 22.0f;

}  // namespace

std::pair<float, float> WorldView::covered_bands(const std::vector<eng::Rect>& rects,
                                                 eng::Vec2 view) {
  float top = 0, bottom = 0;
  for (const eng::Rect& r : rects) {
    if (r.empty()) continue;
    if (r.center().y < view.y * 0.5f)
      top = std::max(top, r.y + r.h);
    else
      bottom = std::max(bottom, view.y - r.y);
  }
  return {top, bottom};
}

namespace {

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(double ax, double ay, double bx, double by) {
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  double w() const { return x1 - x0; }
  double h() const { return y1 - y0; }
};

// The camera coordinate nearest `want` that shows [lo, hi] within `before` units before the
// camera point and `after` units after it; the middle when it cannot.
double fit_axis(double want, double lo, double hi, double before, double after) {
  const double a = hi - after, b = lo + before;
  if (a > b) return 0.5 * (a + b);
  return std::clamp(want, a, b);
}

}  // namespace

eng::Rect WorldView::_clear_world(double cx, double cy, double z) const {
  const eng::Vec2 view = _view_size();
  const auto [top, bottom] = covered_bands(_covered, view);
  const double half_w = view.x * 0.5 / z;
  const double y0 = cy - (view.y * 0.5 - top) / z, y1 = cy + (view.y * 0.5 - bottom) / z;
  return {float(cx - half_w), float(y0), float(2 * half_w), float(y1 - y0)};
}

void WorldView::_frame_targets(double dt, Vec2 spos, double z) {
  const RaceSim& S = *sim;
  const eng::Vec2 view = _view_size();
  const auto [top, bottom] = covered_bands(_covered, view);
  const double avail_w = view.x, avail_h = std::max(100.0f, view.y - top - bottom);
  // What must show: the sled, and the markers of the chimneys within range (hard) or nearly
  // (soft, which the camera eases towards).
  Box soft, hard;
  soft.add(spos.x - 90, spos.y - 110 - z, spos.x + 90, spos.y + 40);
  hard = soft;
  for (const House& h : route->houses) {
    if (std::abs(h.chim.x - spos.x) > RaceSim::RANGE + FRAME_LOOK) continue;
    if (S.delivered.count(h.id)) continue;
    const double d = h.chim.distance_to(spos);
    const double x0 = h.chim.x - RING_HALF_W - FRAME_PAD, x1 = h.chim.x + RING_HALF_W + FRAME_PAD;
    const double y0 = h.chim.y - MARK_UP - FRAME_PAD, y1 = h.chim.y + MARK_DOWN + FRAME_PAD;
    if (d <= RaceSim::RANGE + FRAME_LOOK) soft.add(x0 - 20, y0 - 20, x1 + 20, y1 + 20);
    if (d <= RaceSim::RANGE + 10) hard.add(x0, y0, x1, y1);
  }
  auto fit_zoom = [&](const Box& b) {
    return std::clamp(std::min(avail_w / b.w(), avail_h / b.h()), double(ZOOM_MIN), double(ZOOM));
  };
  const double k = std::min(1.0, FRAME_RATE * dt);
  _zoom = float(std::min(_zoom + (fit_zoom(soft) - _zoom) * k, fit_zoom(hard)));
  const double zz = _zoom;
  const double half_w = view.x * 0.5 / zz;
  const double up = (view.y * 0.5 - top) / zz, down = (view.y * 0.5 - bottom) / zz;
  // Moved as little from the following camera as the markers need, eased for the soft ones.
  const double bx = spos.x + _lead, by = _cam_y;
  const double sx = fit_axis(bx, soft.x0, soft.x1, half_w, half_w) - bx;
  // Every chimney marked on screen, however far, is kept out from under the HUD's bands when the
  // height allows it: its ring reads as a target wherever it is drawn. Only the height moves for
  // these, the zoom is left to the chimneys in range; nearest first, each only while the height
  // still holds them all, so the next target is the last to be given up.
  std::vector<const House*> marked;
  const double cx = bx + _frame_dx;
  for (const House& h : route->houses) {
    // Those about to come in from ahead too, so the camera is in place when they show.
    const double dx = h.chim.x - cx;
    if (dx < -half_w - RING_HALF_W || dx > half_w + FRAME_AHEAD || S.delivered.count(h.id))
      continue;
    marked.push_back(&h);
  }
  std::sort(marked.begin(), marked.end(), [&](const House* a, const House* b) {
    return std::abs(a->chim.x - spos.x) < std::abs(b->chim.x - spos.x);
  });
  Box high = soft;
  for (const House* h : marked) {
    Box more = high;
    more.add(spos.x, h->chim.y - MARK_UP - FRAME_PAD, spos.x, h->chim.y + MARK_DOWN + FRAME_PAD);
    if (more.h() <= up + down) high = more;
  }
  const double sy = fit_axis(by, high.y0, high.y1, up, down) - by;
  // Eased, and no faster than a comfortable pan (FRAME_PAN view units a second).
  auto ease = [&](double from, double to) {
    const double most = FRAME_PAN * dt / zz;
    return from + std::clamp((to - from) * k, -most, most);
  };
  _frame_dx = ease(_frame_dx, sx);
  _frame_dy = ease(_frame_dy, sy);
  _frame_dx = fit_axis(bx + _frame_dx, hard.x0, hard.x1, half_w, half_w) - bx;
  _frame_dy = fit_axis(by + _frame_dy, hard.y0, hard.y1, up, down) - by;
}

std::pair<double, double> WorldView::_visible_x() const {
  const double vw = _view_size().x / _zoom;
  const double cx = cam ? cam->position().x : 0.0;
  return {cx - 0.6 * vw, cx + 0.6 * vw};
}

Vec2 WorldView::_sled_pos() const {
  if (!sled) return {};
  return {sled->position().x, sled->position().y};
}

void WorldView::update_view(double dt, double t, Vec2 spos, Vec2 svel, double srot) {
  if (!sim) return;
  build_more();
  const RaceSim& S = *sim;
  view_t = t;
  _fx_frame = 0;
  _blink += dt;
  // Camera: a lead that grows with speed, a smoothed height that looks a little down the road.
  const double target = 260.0 + 0.45 * std::clamp(double(svel.x) - 200.0, 0.0, 300.0);
  _lead += (target - _lead) * 1.5 * dt;
  const double ty = 0.8 * route->center(spos.x + 200.0) + 0.2 * spos.y;
  _cam_y += (ty - _cam_y) * std::min(1.0, 3.0 * dt);
  _frame_targets(dt, spos, S.air_z());
  eng::Vec2 off;
  if (_shake > 0) {
    _shake = std::max(0.0, _shake - 2.5 * dt);
    const double u = _fx.shake(), v = _fx.shake();
    off = {float(u * 18 * _shake), float(v * 18 * _shake)};
  }
  cam->set_zoom(_zoom);
  cam->set_position(eng::Vec2{float(spos.x + _lead + _frame_dx), float(_cam_y + _frame_dy)} + off);
  _place_popups(dt);

  // The sled: lifted and enlarged in a jump, spinning while stunned, blinking while invulnerable.
  const double z = S.air_z();
  sled->set_position(ev(spos));
  sled_spr->set_position({0, float(-z)});
  sled_spr->set_scale(float(SLED_SCALE * (1 + z / 300.0)));
  if (S.stun > 0) {
    _spin += 14 * dt;
    sled_spr->set_rotation(float(_spin));
  } else {
    _spin = 0;
    sled_spr->set_rotation(float(srot));
  }
  sled->set_visible(S.splash <= 0);
  const bool dim = S.invuln > 0 && std::fmod(_blink, 0.2) < 0.1;
  sled_spr->set_self_modulate(Color(1, 1, 1, dim ? 0.45f : 1.0f));
  const double speed = Vec2(svel).length();
  spray->set_emitting(sled->visible() && z <= 0 && svel.x > 140);
  eng::EmitterConfig sc = spray->emitter().config();
  if (sc.speed_max != float(80 + 0.3 * speed)) {
    sc.speed_max = float(80 + 0.3 * speed);
    spray->emitter().set_config(sc);
  }

  const double cx = cam->position().x;
  // Penguins waddle across the road, facing where they walk.
  for (const Obstacle* o : _penguins) {
    if (S.used.count(o->id) || std::abs(o->x - cx) > 1400) continue;
    if (std::find(_flung.begin(), _flung.end(), o->id) != _flung.end()) continue;
    eng::Sprite* spr = _obst[o->id];
    const eng::Vec2 np = ev(route->penguin_pos(*o, t) + Vec2{0, 0.7 * o->r});
    spr->set_flip_h(np.y > spr->position().y);
    spr->set_position(np);
    spr->set_rotation(float(0.12 * std::sin(9 * t + o->ph)));
  }
  // Chimney smoke near the camera follows each house's cycle; a delivered house smokes no more.
  for (const House* h : _smoke_houses) {
    if (std::abs(h->x - cx) > 1300) continue;
    _houses[h->id].smoke->set_emitting(Route::smoke_on(*h, t) && !S.delivered.count(h->id));
  }
  for (const auto& [id, spr] : _depots)
    if (S.used.count(id)) spr->set_modulate(pal->tint.with_alpha(pal->tint.a * 0.45f));
  const float breathe = float(obj_scale("goblin") * (1 + 0.04 * std::sin(6 * t)));
  for (const auto& [g, spr] : _goblin_nodes) {
    if (S.used.count(g->id)) {
      const float r = spr->rotation();
      spr->set_rotation(float(r + ((eng::PI / 2) * float(g->side) - r) * 6 * dt));
    } else {
      spr->set_scale(breathe);
    }
  }
  overlay->queue_redraw();
  air->queue_redraw();
}

}  // namespace tavro
