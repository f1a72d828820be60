#include "game/race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "game/online_payload.h"
#include "game/score_text.h"
#include "game/snow_layer.h"
#include "game/world_view.h"
#include "rules/json/sim_event_json.h"
#include "rules/route.h"
#include "services/net.h"
#include "services/settings.h"
#include "services/sfx.h"

namespace tavro {

namespace {

const eng::Color BACKGROUND{0.93f, 0.96f, 1.0f, 1.0f};

}  // namespace

Race::Race(RaceSetup setup, Services services, std::unique_ptr<RaceUi> ui)
    : _setup(std::move(setup)), _svc(services), _ui(std::move(ui)) {
  if (!_ui) _ui = std::make_unique<RaceUi>();
  set_updating(true);
  if (_svc.app) _keys = &_svc.app->input(), _pads = &_svc.app->input().pads();
}

Race::~Race() = default;

void Race::play(SoundEffect e, double pitch, double vol_db) const {
  if (_svc.sfx) _svc.sfx->play(e, pitch, vol_db);
}

void Race::scene_changed() {
  if (scene()) {
    _scene = scene();
    if (!_built) _build();
    // Back from aside (while its record was watched): the world's snow again.
    else if (_world && _world->pal)
      _scene->set_clear_color(_world->pal->snow);
  } else if (_scene) {
    // The world view painted the background in its theme's snow; the menus want theirs back.
    _scene->set_clear_color(BACKGROUND);
    _scene = nullptr;
  }
}

void Race::_build() {
  _built = true;
  if (watching() && _setup.record()) {
    _player = std::make_unique<RecordPlayer>(*_setup.record());
    _sim = &_player->sim();
  } else {
    _own_sim = std::make_unique<RaceSim>(
        _setup.lesson() ? Route::lesson() : Route::create(_setup.route(), _setup.seed()));
    _sim = _own_sim.get();
  }
  if (_setup.lesson()) _lesson = std::make_unique<Lesson>();
  _bot = std::make_unique<Bots>(_setup.seed());

  if (_time_limit > 0.0) _sim->time_limit = _time_limit;
  _world = add<WorldView>(_svc.assets, _setup.fx_seed(), _sprites);
  _world->setup(*_sim);
  _snow = add<SnowLayer>(_sim->route().theme, _world->fx().particle_seed());

  _ui->attach(*add<eng::Layer>(5), *_sim, _setup);
  _ui->throw_released.connect(tracker(), [this](eng::Vec2 v) { throw_drag({v.x, v.y}); });
  _ui->pause_pressed.connect(tracker(), [this] { open_pause(); });
  _ui->chosen.connect(tracker(), [this](RaceAction a) {
    if (a == RaceAction::Continue)
      close_pause();
    else
      done.emit(a);
  });
  _ui->watch_pressed.connect(tracker(), [this](WatchControl c) { watch_control(c); });
  _ui->share.connect(tracker(), [this](int run) { share.emit(run); });

  std::string intro = _pad(Role::Deliverer) >= 0
                          ? "Você é o ENTREGADOR: mire com o analógico direito e aperte o gatilho"
                          : "Você é o ENTREGADOR: arraste, mire na chaminé e solte";
  if (watching())
    intro = "Assistindo: " + _setup.pilot_name() + " & " + _setup.deliver_name();
  else if (_lesson)
    intro = "Treino: façam o que as dicas pedirem, um passo de cada vez";
  else if (mode() == RaceMode::Local)
    intro = "Esquerda pilota o trenó · Direita lança os presentes";
  else if (pilot_here())
    intro = "Você é o PILOTO: leve o trenó perto das casas e desvie de tudo";
  _center("3", intro);
  play(SoundEffect::Tick);
  if (watching()) _show_watch();
  if (_link) _link->attached(*_sim, _svc.net);
}

void Race::_show_watch() const {
  _ui->show_watch(_paused, _speed, _finished);
}

void Race::watch_control(WatchControl c) {
  if (!watching() || !_built) return;
  switch (c) {
    case WatchControl::Pause:
      if (_finished) return;
      _paused = !_paused;
      break;
    case WatchControl::Speed1:
    case WatchControl::Speed2:
      _speed = c == WatchControl::Speed2 ? 2 : 1;
      break;
    case WatchControl::Leave:
      done.emit(RaceAction::Menu);
      return;
  }
  _show_watch();
}

void Race::_center(const std::string& big, const std::string& small, const eng::Color& col) {
  _center_sub = small;
  _ui->show_center(big, small, col);
}

void Race::update(double dt) {
  if (!_built || !_sim) return;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (_paused && !online()) return;
  if (!_started) {
    _countdown(dt);
    return;
  }
  _pad_deliver();
  _ui->set_aim_by_pad(deliverer_here() && _pad(Role::Deliverer) >= 0);
  if (is_sim_owner())
    _run_sim(dt);
  else
    _mirror(dt);
  if (_lesson) _coach();
}

int Race::_pad(Role r) const {
  if (!_pads) return -1;
  const int slot = pad_for(mode(), r, _pads->count());
  return slot < _pads->count() ? slot : -1;
}

Vec2 Race::_pad_pilot() const {
  const int slot = _pad(Role::Pilot);
  if (slot < 0) return {};
  const eng::PadState s = _pads->state(slot);
  const eng::Vec2 d = s.dpad();
  if (d.x != 0 || d.y != 0) return {d.x, d.y};
  auto dead = [](float v) {
    const float a = std::fabs(v);
    return a < STICK_DEAD ? 0.0f : std::copysign((a - STICK_DEAD) / (1.0f - STICK_DEAD), v);
  };
  return {dead(s.left.x), dead(s.left.y)};
}

void Race::_pad_deliver() {
  const int slot = _pad(Role::Deliverer);
  if (slot < 0) {
    _pad_aiming = false;
    _pad_fire_held = true;
    return;
  }
  const eng::PadState s = _pads->state(slot);
  const float len = s.right.length();
  _pad_aiming = len >= STICK_DEAD && _started && !_sim->over;
  if (len >= STICK_DEAD) {
    // Full tilt reaches as far as a gift flies; the stick's direction is the throw's.
    const float reach = float(drag_for({RaceSim::RANGE, 0}).x);
    _pad_aim = s.right * (reach * std::min(1.0f, len) / len);
  }
  const bool fire =
      s.right_trigger >= TRIGGER_FIRE || s.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  // A pull held from before the race (or from the pause menu) throws nothing.
  if (fire && !_pad_fire_held && _started && _pad_aim.length() > 0)
    throw_drag({_pad_aim.x, _pad_aim.y});
  _pad_fire_held = fire;
}

void Race::_countdown(double dt) {
  _count -= dt;
  int n = static_cast<int>(std::ceil(_count - 0.6));
  if (n != _last_count && n >= 0) {
    _last_count = n;
    if (n > 0) {
      _center(std::to_string(n), _center_sub);
      play(SoundEffect::Tick);
    } else {
      _center("VAI!", "");
      play(SoundEffect::Go);
    }
  }
  if (_count <= 0.6) {
    _started = true;
    after(CLEAR_DELAY, [this] {
      if (!_finished) _center("", "");
    });
  }
  _view_frame(dt);
}

void Race::_view_frame(double dt) {
  _world->set_covered(_ui->covered());
  _world->update_view(dt, _sim->t, _sim->pos, _sim->vel, _sim->rot);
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

void Race::limit_time(double secs) {
  // A watched race runs on the clock its record was played with.
  if (_started || !(secs > 0.0) || watching()) return;
  _time_limit = secs;
  if (_sim) _sim->time_limit = secs;
}

bool Race::link_up() const {
  return !_svc.net || _svc.net->online();
}

void Race::_show_status(const char* waiting) {
  if (_waiting != waiting) {
    _waiting = waiting;
    _ui->set_waiting(_waiting);
  }
  const char* notice = _alone                                       ? ALONE_TEXT
                       : _link && _link->slow_link() && !_sim->over ? SLOW_TEXT
                                                                    : "";
  if (_notice != notice) {
    _notice = notice;
    _ui->set_notice(_notice);
  }
}

void Race::_run_sim(double dt) {
  const bool host = mode() == RaceMode::Host;
  // Online, the race stops while either device is cut off: the partner's view would freeze, or
  // this device's throws and results would go nowhere.
  const bool up = link_up();
  const bool waiting = host && (!_partner_online || !up) && !_sim->over;
  if (host) _show_status(!waiting ? "" : up ? WAITING_TEXT : OFFLINE_TEXT);
  if (!waiting) {
    // A long frame counts as MAX_FRAME at most: what is lost is never caught up. A watched
    // race at double speed takes two steps of its record for each one of time.
    _acc += std::min(dt, MAX_FRAME) * (watching() ? _speed : 1);
    while (_acc >= STEP) {
      _acc -= STEP;
      _step_once();
    }
  }
  _update_aim(_sim->pos);
  _view_frame(dt);
  if (host && _link) _link->after_sim_frame(dt);
}

void Race::_mirror(double dt) {
  const bool live = _link && _link->mirror_frame(dt);
  if (live) _update_aim(_sim->pos);
  if (_link) _world->set_pending(_link->pending_houses());
  _view_frame(dt);
  if (!link_up() && !_sim->over)
    _show_status(OFFLINE_TEXT);
  else if (live)
    _show_status(_partner_online || _sim->over ? "" : WAITING_TEXT);
}

void Race::_step_once() {
  if (_player) {
    _player->step();
    _drain_events();
    if (_player->error != ReplayError::None && !_finished) _watch_failed();
    return;
  }
  if (pilot_here()) {
    Vec2 k = _keyboard_pilot();
    if (k.x == 0 && k.y == 0) k = _pad_pilot();
    const eng::Vec2 joy = _ui->controls().pilot;
    _sim->pilot_in = (k.x != 0 || k.y != 0) ? k : Vec2{joy.x, joy.y};
  } else {
    _sim->pilot_in = _bot->pilot_input(*_sim, STEP);
  }
  if (mode() == RaceMode::SoloPilot) {
    if (auto th = _bot->deliverer_throw(*_sim, STEP)) _sim->throw_gift(th->from, th->to);
  }
  // The lesson holds the race still while its step waits for the player.
  if (_lesson && !_lesson->may_step(*_sim)) return;
  _sim->step(STEP);
  _drain_events();
  if (_lesson) _lesson->after_step(*_own_sim);
}

void Race::_drain_events() {
  // A handler may add events (the end adds none, but stay safe): take the batch first.
  std::vector<SimEvent> batch;
  batch.swap(_sim->events);
  const bool host = mode() == RaceMode::Host;
  for (const SimEvent& e : batch) {
    _fx(e);
    if (host && _link) _link->event_drained(e);
  }
}

Vec2 Race::aim_offset(Vec2 v) {
  Vec2 w = v * (AIM_K / WorldView::ZOOM);
  double len = w.length();
  if (len > RaceSim::RANGE) w = w * (RaceSim::RANGE / len);
  return w;
}

Vec2 Race::drag_for(Vec2 offset) {
  return offset * (WorldView::ZOOM / AIM_K);
}

int Race::_gifts_shown() const {
  if (!_sim) return 0;
  int pending = (mode() == RaceMode::Guest && _link) ? _link->pending_throws() : 0;
  return _sim->gifts - pending;
}

void Race::_update_aim(Vec2 p) {
  const RaceControls c = _ui->controls();
  const bool pad = _pad_aiming && !c.aiming;
  _world->aim_on = deliverer_here() && (c.aiming || pad) && !_sim->over;
  if (_world->aim_on) {
    const eng::Vec2 drag = pad ? _pad_aim : c.aim;
    _world->aim_from = p;
    _world->aim_to = p + aim_offset({drag.x, drag.y});
    _world->aim_ok = _gifts_shown() > 0;
  }
}

void Race::throw_drag(Vec2 v) {
  if (watching() || !_started || !_sim || _sim->over || (_paused && !online())) return;
  if (!v.is_finite()) return;
  Vec2 from = _sim->pos;
  Vec2 to = from + aim_offset(v);
  if (mode() == RaceMode::Guest) {
    if (!_link) return;
    if (_link->guest_throw(from, to))
      play(SoundEffect::Throw);
    else
      play(SoundEffect::Miss, 0.7);
    return;
  }
  if (!_sim->throw_gift(from, to)) play(SoundEffect::Miss, 0.7);
}

void Race::on_ack(const protocol::ReportAck& ack) {
  if (ack.run > 0 && !_report_id.empty() && ack.id == _report_id) _ui->show_ranked(ack.run);
}

void Race::on_net(const protocol::ServerMessage& m) {
  if (std::holds_alternative<protocol::RoomUpdate>(m) && _svc.net) {
    // Net has already taken the new room in: the partner is whoever else is in it.
    _partner_online = OnlinePayload::partner_online(_svc.net->partner());
  }
  if (!_link) return;
  _link->on_net(m);
  if (_sim) _drain_events();
}

void Race::_buzz(Role role, int ms) const {
  if (!_svc.settings || !_svc.settings->vibration) return;
  if (const int slot = _pad(role); slot >= 0) {
    // The longer buzzes are the harder knocks: they shake harder too.
    const float low = std::min(1.0f, 0.3f + float(ms) / 150.0f);
    _pads->rumble(slot, low, 0.7f * low, ms);
    return;
  }
  const bool here = role == Role::Pilot ? pilot_here() : deliverer_here();
  if (here) _svc.settings->vibrate(ms);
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
  std::printf("[ev %s] t=%.2f %s\n", std::string(to_string(mode())).c_str(), _sim->t,
              encode_event(e).dump().c_str());
  std::fflush(stdout);
}

void Race::_fx(const SimEvent& e) {
  if (!_sim) return;
  if (_setup.log_events()) _log(e);
  if (_lesson) _lesson->on_event(e);
  _world->on_event(e);
  switch (e.k) {
    case EventKind::Throw:
      if (is_sim_owner()) play(SoundEffect::Throw);
      break;
    case EventKind::Deliver:
      play(SoundEffect::Deliver, 1.0 + 0.04 * std::min(e.combo, 6));
      _buzz(Role::Deliverer, 35);
      if (e.combo >= 3) play(SoundEffect::Combo);
      break;
    case EventKind::Burn:
      play(SoundEffect::Burn);
      break;
    case EventKind::Miss:
      play(SoundEffect::Miss);
      break;
    case EventKind::Hat:
    case EventKind::GoblinKo:
      play(SoundEffect::Bonk);
      break;
    case EventKind::Crash:
      play(e.kind == ObstacleKind::Penguin ? SoundEffect::Quack : SoundEffect::Crash);
      _buzz(Role::Pilot, 60);
      break;
    case EventKind::Splash:
      play(SoundEffect::Splash);
      _buzz(Role::Pilot, 120);
      break;
    case EventKind::Jump:
      play(SoundEffect::Jump);
      break;
    case EventKind::Land:
      play(SoundEffect::Land);
      break;
    case EventKind::Turbo:
      play(SoundEffect::Turbo);
      break;
    case EventKind::Depot:
      play(SoundEffect::Pickup);
      break;
    case EventKind::Ball:
      play(SoundEffect::Snowball);
      break;
    case EventKind::BallHit:
      play(SoundEffect::Hit);
      _buzz(Role::Pilot, 50);
      break;
    case EventKind::Bank:
      play(SoundEffect::Scrape, 1.0, -6.0);
      break;
    case EventKind::Finish:
      play(SoundEffect::Bell);
      // The lesson's coach has its own last card where the cheer would go.
      if (!_lesson)
        _center("CHEGOU!", "Bônus de tempo: +" + fmt_int(e.bonus), eng::Color::hex("86efac"));
      break;
    case EventKind::Timeup:
      _center("TEMPO!", "", eng::Color::hex("ff6b6b"));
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

void Race::_watch_failed() {
  // Nothing more will come of the record: no end to wait for, nothing to pause.
  _finished = true;
  _paused = false;
  // Said over the dimmed race, where an absent partner is: a sentence, not a headline.
  _center("", "");
  _waiting = WATCH_FAILED_TEXT;
  _ui->set_waiting(_waiting);
  _ui->show_watch_failed();
}

void Race::_on_end(const RaceResult& res) {
  if (_finished) return;
  _finished = true;
  if (watching()) {
    // Nothing to keep or report: a watched race only shows how it ended.
    play(res.stars >= 1 ? SoundEffect::Win : SoundEffect::Lose);
    _paused = false;
    _show_watch();
    after(RESULTS_DELAY,
          [this, res] { _center("FIM DA CORRIDA", "Pontuação: " + fmt_int(res.score)); });
    return;
  }
  if (_lesson) {
    // Nothing to keep or report either: the coach's last card closes the lesson.
    play(SoundEffect::Win);
    _ui->release_touches();
    _world->aim_on = false;
    _coach();
    return;
  }
  // A race ended alone has no pair to rank it.
  if (mode() == RaceMode::Host && _link && !_alone) _link->host_end(res, _sim->record);
  const int route = _setup.route();
  // The mirror's result came from the partner's device: only one a race could end with is kept.
  const bool possible = _sim && RaceSim::possible(res, _sim->route());
  bool is_record = possible && _svc.settings && _svc.settings->record(route, res.score, res.stars);
  if (!online() && _svc.net && _setup.server_seed()) {
    // The race's modes are spelled as the ranking spells them; online races report with "end".
    if (auto report = protocol::report_mode_from(to_string(mode())))
      _report_id = _svc.net->report_score(route, res.score, res.stars,
                                          _setup.pilot_name() + " & " + _setup.deliver_name(),
                                          *report, _setup.seed(), record_to_text(_sim->record));
  }
  play(res.stars >= 1 ? SoundEffect::Win : SoundEffect::Lose);
  _ui->release_touches();
  _world->aim_on = false;
  // A pause that was open when the race ended (online, where nothing stops) goes away.
  if (_paused) close_pause();
  after(RESULTS_DELAY, [this, res, is_record] { _show_results(res, is_record); });
}

void Race::end_alone() {
  if (!online() || !_sim || _finished) return;
  _alone = true;
  // Nothing steps or mirrors on: the race stands where the pair last had it.
  _sim->over = true;
  _show_status("");
  _on_end(_sim->result());
}

void Race::_show_results(const RaceResult& res, bool is_record) {
  if (_results_shown) return;
  _results_shown = true;
  _center("", "");
  _ui->show_results(res, _setup, is_record);
}

void Race::open_pause() {
  if (_paused || _finished || !_built) return;
  if (watching()) {
    // No overlay: the watch controls stay, showing it paused.
    _paused = true;
    _show_watch();
    return;
  }
  _paused = true;
  _ui->release_touches();
  _ui->show_pause(online());
}

void Race::close_pause() {
  if (_paused && !watching()) _ui->hide_pause();
  const bool was = _paused;
  _paused = false;
  if (was && watching()) _show_watch();
}

}  // namespace tavro
