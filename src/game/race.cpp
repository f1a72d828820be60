#include "game/race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/ui/utf8.h"
#include "game/snow_layer.h"
#include "game/world_view.h"
#include "rules/json/sim_event_json.h"
#include "rules/route.h"
#include "services/net.h"
#include "services/settings.h"
#include "services/sfx.h"
#include "ui/hud.h"
#include "ui/pause_overlay.h"
#include "ui/results_screen.h"

namespace tavro {

namespace {

const eng::Color BACKGROUND{0.93f, 0.96f, 1.0f, 1.0f};

}  // namespace

Race::Race(Services services) : _svc(services) {
  set_updating(true);
  if (_svc.app) _keys = &_svc.app->input();
}

Race::~Race() = default;

bool Race::is_sim_owner() const {
  return mode != "guest";
}

bool Race::human_pilot() const {
  return mode == "local" || mode == "solo_pilot" || mode == "host";
}

bool Race::human_deliver() const {
  return mode == "local" || mode == "solo_deliver" || mode == "guest";
}

void Race::play(std::string_view name, double pitch, double vol_db) const {
  if (_svc.sfx) _svc.sfx->play(name, pitch, vol_db);
}

void Race::scene_changed() {
  if (scene()) {
    _scene = scene();
    if (!_built) _build();
  } else if (_scene) {
    // The world view painted the background in its theme's snow; the menus want theirs back.
    _scene->set_clear_color(BACKGROUND);
    _scene = nullptr;
  }
}

void Race::_build() {
  _built = true;
  int rid = std::clamp(route_id, 0, Route::route_count() - 1);
  route_id = rid;
  sim = std::make_unique<RaceSim>(Route::create(rid, seed));
  route = &sim->route();
  bot = std::make_unique<Bots>(seed);

  world = add<WorldView>(_svc.assets);
  world->setup(*sim);
  snow = add<SnowLayer>(route->theme);

  ui = add<eng::Layer>(5);
  hud = ui->add<Hud>(_svc);
  hud->sim = sim.get();
  hud->sfx = _svc.sfx;
  hud->pilot_enabled = human_pilot();
  hud->deliver_enabled = human_deliver();
  hud->pilot_label = eng::utf8::upper(pilot_name) + " · PILOTO";
  hud->deliver_label = eng::utf8::upper(deliver_name) + " · ENTREGADOR";
  if (_svc.app) hud->listen(*_svc.app);
  hud->throw_released.connect(tracker(), [this](eng::Vec2 v) { _on_throw({v.x, v.y}); });
  hud->pause_pressed.connect(tracker(), [this] { open_pause(); });

  const char* intro = "Você é o ENTREGADOR: arraste, mire na chaminé e solte";
  if (mode == "local")
    intro = "Esquerda pilota o trenó · Direita lança os presentes";
  else if (mode == "solo_pilot" || mode == "host")
    intro = "Você é o PILOTO: leve o trenó perto das casas e desvie de tudo";
  hud->show_center("3", intro);
  play("tick");
  if (_link) _link->attached(*this);
}

void Race::update(double dt) {
  if (!_built || !sim) return;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (paused && !online()) return;
  if (!started) {
    _countdown(dt);
    return;
  }
  if (is_sim_owner())
    _run_sim(dt);
  else if (_link)
    _link->mirror_frame(*this, dt);
  else
    world->update_view(dt, sim->t, sim->pos, sim->vel, sim->rot);
}

void Race::_countdown(double dt) {
  _count -= dt;
  int n = static_cast<int>(std::ceil(_count - 0.6));
  if (n != _last_count && n >= 0) {
    _last_count = n;
    if (n > 0) {
      hud->show_center(std::to_string(n), hud->sub_text());
      play("tick");
    } else {
      hud->show_center("VAI!", "");
      play("go");
    }
  }
  if (_count <= 0.6) {
    started = true;
    after(CLEAR_DELAY, [this] {
      if (!finished) hud->show_center("", "");
    });
  }
  world->update_view(dt, sim->t, sim->pos, sim->vel, sim->rot);
}

Vec2 Race::_keyboard_pilot() const {
  if (!_keys) return {};
  auto down = [this](SDL_Scancode a, SDL_Scancode b) {
    return _keys->key_down(a) || _keys->key_down(b);
  };
  double x = 0, y = 0;
  if (down(SDL_SCANCODE_RIGHT, SDL_SCANCODE_D)) x += 1;
  if (down(SDL_SCANCODE_LEFT, SDL_SCANCODE_A)) x -= 1;
  if (down(SDL_SCANCODE_UP, SDL_SCANCODE_W)) y -= 1;
  if (down(SDL_SCANCODE_DOWN, SDL_SCANCODE_S)) y += 1;
  return {x, y};
}

void Race::_run_sim(double dt) {
  bool waiting = mode == "host" && !partner_online && !sim->over;
  hud->waiting = waiting ? WAITING_TEXT : "";
  if (!waiting) {
    // A long frame counts as MAX_FRAME at most: what is lost is never caught up.
    _acc += std::min(dt, MAX_FRAME);
    while (_acc >= STEP) {
      _acc -= STEP;
      _step_once();
    }
  }
  _update_aim(sim->pos);
  world->update_view(dt, sim->t, sim->pos, sim->vel, sim->rot);
  if (mode == "host" && _link) _link->after_sim_frame(*this, dt);
}

void Race::_step_once() {
  if (human_pilot()) {
    Vec2 k = _keyboard_pilot();
    sim->pilot_in = (k.x != 0 || k.y != 0) ? k : Vec2{hud->pilot_vec.x, hud->pilot_vec.y};
  } else {
    sim->pilot_in = bot->pilot_input(*sim, STEP);
  }
  if (mode == "solo_pilot") {
    if (auto th = bot->deliverer_throw(*sim, STEP)) sim->throw_gift(th->from, th->to);
  }
  sim->step(STEP);
  _drain_events();
}

void Race::_drain_events() {
  // A handler may add events (the end adds none, but stay safe): take the batch first.
  std::vector<SimEvent> batch;
  batch.swap(sim->events);
  for (const SimEvent& e : batch) {
    _fx(e);
    if (mode == "host" && _link) _link->event_drained(*this, e);
  }
}

Vec2 Race::_aim_offset(Vec2 v) {
  Vec2 w = v * (AIM_K / WorldView::ZOOM);
  double len = w.length();
  if (len > RaceSim::RANGE) w = w * (RaceSim::RANGE / len);
  return w;
}

int Race::_gifts_shown() const {
  if (!sim) return 0;
  int pending = (mode == "guest" && _link) ? _link->pending_throws() : 0;
  return sim->gifts - pending;
}

void Race::_update_aim(Vec2 p) {
  world->aim_on = human_deliver() && hud->aim_active && !sim->over;
  if (world->aim_on) {
    world->aim_from = p;
    world->aim_to = p + _aim_offset({hud->aim_vec.x, hud->aim_vec.y});
    world->aim_ok = _gifts_shown() > 0;
  }
}

void Race::_on_throw(Vec2 v) {
  if (!started || !sim || sim->over || (paused && !online())) return;
  if (!v.is_finite()) return;
  Vec2 from = sim->pos;
  Vec2 to = from + _aim_offset(v);
  if (mode == "guest") {
    if (_link) _link->guest_throw(*this, from, to);
    return;
  }
  if (!sim->throw_gift(from, to)) play("miss", 0.7);
}

void Race::on_net(const nlohmann::json& m) {
  if (!m.is_object()) return;
  auto t = m.find("t");
  if (t != m.end() && t->is_string() && *t == "room" && _svc.net) {
    // Net has already taken the new room in: the partner is whoever else is in it.
    nlohmann::json p = _svc.net->partner();
    auto on = p.find("online");
    partner_online = !p.empty() && on != p.end() && on->is_boolean() && on->get<bool>();
  }
  if (_link) _link->on_net(*this, m);
}

void Race::_vibrate(int ms) const {
  if (human_pilot() && _svc.settings) _svc.settings->vibrate(ms);
}

void Race::_log(const SimEvent& e) const {
  switch (e.k) {
    case EventKind::Throw:
    case EventKind::Bank:
    case EventKind::Ball:
    case EventKind::BallMiss:
    case EventKind::Land:
    case EventKind::Jump:
      return;
    default:
      break;
  }
  std::printf("[ev %s] t=%.2f %s\n", mode.c_str(), sim->t, encode_event(e).dump().c_str());
  std::fflush(stdout);
}

void Race::_fx(const SimEvent& e) {
  if (!sim) return;
  if (log_events) _log(e);
  world->on_event(e);
  switch (e.k) {
    case EventKind::Throw:
      if (mode != "guest") play("throw");
      break;
    case EventKind::Deliver:
      play("deliver", 1.0 + 0.04 * std::min(e.combo, 6));
      if (e.combo >= 3) play("combo");
      break;
    case EventKind::Burn:
      play("burn");
      break;
    case EventKind::Miss:
      play("miss");
      break;
    case EventKind::Hat:
    case EventKind::GoblinKo:
      play("bonk");
      break;
    case EventKind::Crash:
      play(e.kind == ObstacleKind::Penguin ? "quack" : "crash");
      _vibrate(60);
      break;
    case EventKind::Splash:
      play("splash");
      _vibrate(120);
      break;
    case EventKind::Jump:
      play("jump");
      break;
    case EventKind::Land:
      play("land");
      break;
    case EventKind::Turbo:
      play("turbo");
      break;
    case EventKind::Depot:
      play("pickup");
      break;
    case EventKind::Ball:
      play("snowball");
      break;
    case EventKind::BallHit:
      play("hit");
      _vibrate(50);
      break;
    case EventKind::Bank:
      play("scrape", 1.0, -6.0);
      break;
    case EventKind::Finish:
      play("bell");
      hud->show_center("CHEGOU!", "Bônus de tempo: +" + Hud::fmt_int(e.bonus),
                       eng::Color::hex("86efac"));
      break;
    case EventKind::Timeup:
      hud->show_center("TEMPO!", "", eng::Color::hex("ff6b6b"));
      break;
    case EventKind::End:
      _on_end(e.result);
      break;
    case EventKind::Respawn:
    case EventKind::BallMiss:
    case EventKind::NoGift:
      break;
  }
}

void Race::_on_end(const RaceResult& res) {
  if (finished) return;
  finished = true;
  if (mode == "host" && _link) _link->host_end(*this, res);
  bool is_record = _svc.settings && _svc.settings->record(route_id, res.score, res.stars);
  if (!online() && _svc.net) {
    nlohmann::json msg = {{"t", "score"},
                          {"route", route_id},
                          {"score", res.score},
                          {"stars", res.stars},
                          {"team", pilot_name + " & " + deliver_name},
                          {"mode", mode}};
    _svc.net->send(msg);
  }
  play(res.stars >= 1 ? "win" : "lose");
  hud->reset_touches();
  world->aim_on = false;
  // A pause that was open when the race ended (online, where nothing stops) goes away.
  if (_pause) close_pause();
  after(RESULTS_DELAY, [this, res, is_record] { _show_results(res, is_record); });
}

void Race::_show_results(const RaceResult& res, bool is_record) {
  if (_results) return;
  hud->show_center("", "");
  hud->set_visible(false);
  auto screen = std::make_unique<ResultsScreen>(_svc);
  screen->setup(res, mode, pilot_name, deliver_name, is_record);
  _results = static_cast<ResultsScreen*>(ui->add_child(std::move(screen)));
  _results->action.connect(tracker(), [this](const std::string& a) { done.emit(a); });
}

void Race::open_pause() {
  if (_pause || finished || !_built) return;
  paused = true;
  hud->reset_touches();
  auto overlay = std::make_unique<PauseOverlay>(online(), _svc);
  _pause = static_cast<PauseOverlay*>(ui->add_child(std::move(overlay)));
  _pause->action.connect(tracker(), [this](const std::string& a) {
    if (a == "continue")
      close_pause();
    else
      done.emit(a);
  });
  hud->set_visible(false);
}

void Race::close_pause() {
  if (_pause) {
    _pause->queue_free();
    _pause = nullptr;
  }
  paused = false;
  if (hud && !_results) hud->set_visible(true);
}

}  // namespace tavro
