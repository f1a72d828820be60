#include "app/main_shell.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <utility>

#include "engine/app.h"
#include "engine/image.h"
#include "engine/scene.h"
#include "engine/ui/gui.h"
#include "engine/ui/panel.h"
#include "game/online_payload.h"
#include "game/online_race_link.h"
#include "game/world_view.h"
#include "protocol/names.h"
#include "rules/race_record.h"
#include "rules/route.h"
#include "services/assets.h"
#include "services/net.h"
#include "services/refusal_text.h"
#include "services/settings.h"
#include "services/sfx.h"
#include "services/ws_url.h"
#include "ui/about_screen.h"
#include "ui/main_menu.h"
#include "ui/online_lobby.h"
#include "ui/race_screen.h"
#include "ui/ranking_screen.h"
#include "ui/route_screen.h"
#include "ui/screen_layout.h"
#include "ui/settings_screen.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

const eng::Color RED_TOAST = eng::Color::hex("fca5a5");
const eng::Color YELLOW_TOAST = eng::Color::hex("fde68a");
const eng::Color GREEN_TOAST = eng::Color::hex("86efac");

}  // namespace

Main::Main(Services services) : _svc(services), _kit(services) {}

Main::~Main() {
  tracker().untrack();
}

void Main::focus_changed(bool focused) {
  if (focused) {
    if (_svc.settings) _svc.settings->apply();  // the player's own volume and mute
    return;
  }
  if (_svc.sfx) _svc.sfx->set_master_mute(true);
  if (_race) _race->open_pause();
}

Main* Main::find(eng::Scene& scene) {
  for (auto& c : scene.root().children())
    if (auto* m = dynamic_cast<Main*>(c.get())) return m;
  return nullptr;
}

void Main::scene_changed() {
  if (scene() && !_set_up) _setup();
}

void Main::_setup() {
  _set_up = true;
  scene()->frame.connect(tracker(), [this](double) {
    const bool files = !_svc.assets || _svc.assets->ready();
    // The world's pictures are read while the menu is up, not in the frame that builds the race,
    // and only once the menu has all of its own (and a page has all the game's files): read at
    // start-up, beside the menu's first frame and its large picture, they made both wait on a
    // machine of few cores.
    if (_frames < 3) ++_frames;
    if (files && _svc.assets && _svc.app && _frames >= 3 && !_svc.app->images().pending())
      _sprites.read_ahead(*_svc.assets, _svc.app->images());
    if (files && _after_files) std::exchange(_after_files, {})();
    _sprites.pack_once_read();
  });
  if (eng::Gui* g = eng::Gui::of(*scene())) g->set_theme(&_kit.theme());
  if (_svc.app) {
    _svc.app->input().set_quit_on_back(false);
    _svc.app->input().back_requested.connect(tracker(), [this] { back_request(); });
    _svc.app->input().focus_changed.connect(tracker(), [this](bool f) { focus_changed(f); });
    _svc.app->input().pads().event.connect(tracker(),
                                           [this](const eng::PadEvent& e) { pad_event(e); });
  }
  _ui = add<eng::Layer>(10);
  _host = _ui->add<eng::ScreenHost>();

  _toast_layer = add<eng::Layer>(20);
  auto toast = _kit.label("", 30);
  toast->set_text_align(eng::Align::Center, eng::Align::Center);
  toast->set_mouse_filter(eng::MouseFilter::Ignore);
  toast->set_alpha(0.0f);
  // A dark pill under the words, so a toast reads over any screen or scene.
  auto* pill = toast->add_widget(std::make_unique<eng::Panel>(
      UiKit::box(eng::Color{0.04f, 0.07f, 0.2f, 0.9f}, 28, 3, eng::Color{1, 1, 1, 0.18f})));
  pill->set_full_rect();
  pill->set_behind_parent(true);
  pill->set_mouse_filter(eng::MouseFilter::Ignore);
  _toast = toast.get();
  _toast_layer->add_child(std::move(toast));
  // After the gui's layout of the frame, so the widgets it must keep clear are where they show.
  scene()->frame.connect(tracker(), [this](double) { _place_toast(false); });

  if (_svc.net) {
    _svc.net->message.connect(tracker(), [this](const protocol::ServerMessage& m) { _on_msg(m); });
    // A race this device reported as it went down: its partner's device hears how it ended.
    _svc.net->set_kept_end_payload(
        [](const protocol::ReportEnd& end) { return OnlinePayload::end_payload(end.result); });
    _svc.net->status_changed.connect(tracker(), [this](NetState s) {
      if (_screen) _screen->on_connection(s);
    });
    _svc.net->connect_server();
  }
  if (_svc.sfx) _svc.sfx->music(true);
  show_menu();
  // A settings file that could not be read is said once, on the first screen.
  if (_svc.settings && !_svc.settings->refusal().empty())
    Main::toast(_svc.settings->refusal(), YELLOW_TOAST);
}

void Main::_set_screen(std::unique_ptr<MenuScreen> c) {
  _screen = nullptr;
  if (!_host) return;
  if (!c) {
    _host->set_screen(nullptr);
    return;
  }
  c->set_full_rect();
  _screen = static_cast<MenuScreen*>(_host->set_screen(std::move(c)));
}

void Main::show_menu() {
  auto menu = std::make_unique<MainMenu>(_svc);
  menu->pick.connect(tracker(), [this](MenuChoice w) { _on_pick(w); });
  menu->quit.connect(tracker(), [this] { _quit(); });
  _set_screen(std::move(menu));
}

void Main::_on_pick(MenuChoice w) {
  switch (w) {
    case MenuChoice::Local:
    case MenuChoice::Solo:
      return show_routes(w);
    case MenuChoice::Online:
      return show_online();
    case MenuChoice::Ranking:
      return show_ranking();
    case MenuChoice::Settings:
      return _show_settings();
    case MenuChoice::Lesson:
      return start_lesson();
  }
}

void Main::_show_settings() {
  auto s = std::make_unique<SettingsScreen>(_svc);
  s->saved.connect(tracker(), [this](bool ok) {
    if (ok) {
      toast("Ajustes salvos!", GREEN_TOAST);
    } else {
      toast("Não deu para gravar: os ajustes valem até fechar o jogo.", RED_TOAST);
    }
  });
  s->closed.connect(tracker(), [this] { show_menu(); });
  s->back.connect(tracker(), [this] { show_menu(); });
  s->about.connect(tracker(), [this] {
    auto a = std::make_unique<AboutScreen>(_svc);
    a->back.connect(tracker(), [this] { _show_settings(); });
    _set_screen(std::move(a));
  });
  _set_screen(std::move(s));
}

void Main::show_ranking(int route) {
  auto r = std::make_unique<RankingScreen>(_svc);
  r->select(route);
  r->back.connect(tracker(), [this] { show_menu(); });
  r->watch.connect(tracker(), [this](int id) { watch_run(id); });
  r->share.connect(tracker(), [this](int id) { share_run(id); });
  r->race.connect(tracker(), [this](int) { show_routes(MenuChoice::Local); });
  _set_screen(std::move(r));
}

void Main::watch_run(int id) {
  if (auto* r = dynamic_cast<RankingScreen*>(_screen)) _watch_route = r->route();
  _run_asked = id;
  request(protocol::AskRun{id}, "Buscando a corrida...");
}

std::string Main::share_toast(eng::ShareWay way, const std::string& link) {
  switch (way) {
    case eng::ShareWay::Sheet:
      return "Escolha com quem compartilhar a corrida.";
    case eng::ShareWay::Clipboard:
      return "Link da corrida copiado!";
    case eng::ShareWay::None:
      break;
  }
  return "Não deu para compartilhar. O link é " + link;
}

void Main::share_run(int id) {
  if (id <= 0) return;
  const std::string link =
      watch_link_here(_svc.settings ? _svc.settings->server_url : std::string(), id);
  if (link.empty())
    return toast("Não deu para compartilhar: o servidor não tem endereço.", RED_TOAST);
  const eng::ShareWay way = sharer ? sharer(link, "Zuzida Tavro") : eng::ShareWay::None;
  toast(share_toast(way, link), way == eng::ShareWay::None ? YELLOW_TOAST : GREEN_TOAST);
}

void Main::_start_watch(const protocol::RunRecord& run) {
  _run_asked = 0;
  auto decoded = record_from_text(run.record);
  // The team as the ranking spells it: "pilot & deliverer".
  const std::string& team = run.row.team;
  const auto cut = team.find(" & ");
  std::string pilot = cut == std::string::npos ? team : team.substr(0, cut);
  std::string deliverer = cut == std::string::npos ? std::string() : team.substr(cut + 3);
  auto setup =
      decoded ? RaceSetup::watch(std::move(decoded.record), std::move(pilot), std::move(deliverer))
              : std::nullopt;
  if (!setup) return toast("Não foi possível abrir esta corrida.", RED_TOAST);
  _parked.reset();
  _start_race(*setup);
}

void Main::_watch_last_race() {
  if (!_race || !_race->sim()) return;
  auto setup = RaceSetup::watch(_race->sim()->record, _race->setup().pilot_name(),
                                _race->setup().deliver_name());
  if (!setup) return;
  // Set aside whole, results and all, to come back to when the player leaves.
  _parked = _race->detach();
  _race = nullptr;
  _start_race(*setup);
}

void Main::_leave_watch() {
  if (!_parked) {
    _end_race();
    return show_ranking(_watch_route);
  }
  // Out of the scene now, so that its leaving (which gives the menus their background) comes
  // before the parked race's return; freed a moment later, off the stack of its own buttons.
  if (_race) {
    _retired = _race->detach();
    _race = nullptr;
    after(0.0, [this] { _retired.reset(); });
  }
  _race = static_cast<Race*>(add_child(std::move(_parked)));
}

bool Main::_wait_for_files(std::function<void()> go) {
  if (!_svc.assets || _svc.assets->ready()) return false;
  _after_files = std::move(go);
  toast("Carregando...");
  return true;
}

void Main::show_routes(MenuChoice which) {
  if (_wait_for_files([this, which] { show_routes(which); })) return;
  auto rs = std::make_unique<RouteScreen>(_svc);
  rs->solo = which == MenuChoice::Solo;
  if (rs->solo && _last && _last->mode() == RaceMode::SoloDeliver) rs->role = Role::Deliverer;
  rs->back.connect(tracker(), [this] { show_menu(); });
  rs->chosen.connect(tracker(), [this](RaceMode m, int route) { start_local(m, route); });
  _set_screen(std::move(rs));
}

void Main::show_online() {
  if (_wait_for_files([this] { show_online(); })) return;
  auto lobby = std::make_unique<OnlineLobby>(_svc);
  lobby->back.connect(tracker(), [this] { show_menu(); });
  lobby->req.connect(tracker(), [this](const protocol::ClientMessage& msg,
                                       const std::string& text) { request(msg, text); });
  lobby->toast_req.connect(tracker(), [this](const std::string& t) { toast(t, RED_TOAST); });
  _set_screen(std::move(lobby));
}

void Main::join_by_link(const std::string& code) {
  if (_wait_for_files([this, code] { join_by_link(code); })) return;
  const auto valid = protocol::room_code(code);
  if (!valid) return;
  _linked_room = *valid;
  show_online();
  if (auto* lobby = dynamic_cast<OnlineLobby*>(_screen); lobby && lobby->code_entry())
    lobby->code_entry()->set_text(*valid);
  _join_linked_room();
}

void Main::watch_by_link(const std::string& id) {
  const auto run = watch_id(id);
  if (!run) return;
  _linked_run = *run;
  show_ranking();
  _watch_linked_run();
}

void Main::_watch_linked_run() {
  if (!_linked_run || !_svc.net || !_svc.net->online() || _svc.net->my_id() == 0) return;
  const int id = std::exchange(_linked_run, 0);
  // The player went elsewhere meanwhile: the link is let go.
  if (dynamic_cast<RankingScreen*>(_screen)) watch_run(id);
}

void Main::_join_linked_room() {
  if (_linked_room.empty() || !_svc.net || !_svc.net->online() || _svc.net->my_id() == 0 ||
      _svc.net->in_room())
    return;
  const std::string code = std::exchange(_linked_room, std::string());
  request(protocol::JoinRoom{code}, "Entrando na sala " + code + "...");
}

void Main::request(const protocol::ClientMessage& msg, const std::string& wait_text) {
  if (!_svc.net || !_svc.net->online()) {
    toast("Sem conexão com o servidor. Tentando de novo...", RED_TOAST);
    if (_svc.net) _svc.net->reconnect_now();
    return;
  }
  toast(wait_text);
  _svc.net->send(msg);
}

std::pair<std::string, std::string> Main::_names_for(RaceMode mode) const {
  const std::string me = _svc.settings ? _svc.settings->player_name : std::string("Tavro");
  if (mode == RaceMode::SoloPilot) return {me, "Redi-riv"};
  if (mode == RaceMode::SoloDeliver) return {"Redi-riv", me};
  return {RaceSetup::PILOT, RaceSetup::DELIVERER};
}

void Main::start_local(RaceMode mode, int route) {
  auto [pn, dn] = _names_for(mode);
  // A seed from the relay makes the race one the ranking takes; without one (offline) the race
  // counts for the local best only.
  const std::optional<protocol::Seed> given =
      _svc.net && !_fixed_seed ? _svc.net->take_seed() : std::nullopt;
  const long long seed = _fixed_seed ? *_fixed_seed
                         : given     ? *given
                                     : std::uniform_int_distribution<int>(1, SEED_MAX)(_rng);
  auto setup = RaceSetup::make(mode, route, seed, pn, dn);
  if (!setup) return;
  setup = setup->with_server_seed(given.has_value());
  _last = *setup;
  _start_race(*setup);
}

void Main::start_lesson() {
  _start_race(RaceSetup::for_lesson());
}

void Main::first_launch() {
  if (_svc.settings && !_svc.settings->tutorial_done) start_lesson();
}

void Main::_end_lesson() {
  // Done or skipped, it is never forced again.
  if (_svc.settings && !_svc.settings->tutorial_done) {
    _svc.settings->tutorial_done = true;
    _svc.settings->save();
  }
  _end_race();
  show_menu();
}

void Main::_start_race(const RaceSetup& setup) {
  if (_wait_for_files([this, setup] { _start_race(setup); })) return;
  _set_screen(nullptr);
  _end_race();
  if (setup.mode() != RaceMode::Watch) _parked.reset();
  eng::Gui* gui = scene() ? eng::Gui::of(*scene()) : nullptr;
  auto r = std::make_unique<Race>(setup.with_event_log(_log_events).with_fx_seed(_fx_seed()), _svc,
                                  std::make_unique<RaceScreen>(_svc, gui));
  r->set_sprites(&_sprites);
  // Host and guest races get their online sync; other modes need none.
  r->set_link(OnlineRaceLink::make(setup.mode()));
  r->done.connect(tracker(), [this](RaceAction a) { _on_race_done(a); });
  r->share.connect(tracker(), [this](int run) { share_run(run); });
  _race = static_cast<Race*>(add_child(std::move(r)));
}

std::uint64_t Main::_fx_seed() {
  if (_fixed_seed) return static_cast<std::uint64_t>(*_fixed_seed);
  const std::uint64_t high = _rng();
  return (high << 32) | _rng();
}

void Main::_end_race() {
  if (!_race) return;
  _race->set_visible(false);
  _race->queue_free();
  _race = nullptr;
}

void Main::_on_race_done(RaceAction a) {
  if (_race && _race->watching()) return _leave_watch();
  if (_race && _race->setup().lesson()) return _end_lesson();
  if (a == RaceAction::Watch) return _watch_last_race();
  const bool online = _race && _race->online();
  const RaceSetup last = _last.value_or(RaceSetup{});
  switch (a) {
    case RaceAction::Again:
      start_local(last.mode(), last.route());
      break;
    case RaceAction::Swap:
      start_local(swapped(last.mode()), last.route());
      if (last.mode() == RaceMode::Local) toast("Troquem de lugar: quem lançava agora pilota!");
      break;
    case RaceAction::Next:
      start_local(last.mode(), last.route() + (last.has_next_route() ? 1 : 0));
      break;
    case RaceAction::Lobby:
      _end_race();
      show_online();
      break;
    case RaceAction::Watch:  // taken above
    case RaceAction::Continue:
    case RaceAction::Menu:
      _end_race();
      if (online && _svc.net) _svc.net->leave_room();
      show_menu();
      break;
  }
}

void Main::_on_msg(const protocol::ServerMessage& m) {
  // The screen in front takes what it needs (the lobby its room, the ranking its table).
  if (_screen) _screen->on_message(m);
  // The relay knows this player now: a join link's room or a watch link's run can be asked for.
  if (std::holds_alternative<protocol::Joined>(m)) {
    _join_linked_room();
    _watch_linked_run();
  }
  if (std::holds_alternative<protocol::RoomUpdate>(m) ||
      std::holds_alternative<protocol::Relay>(m)) {
    if (std::holds_alternative<protocol::RoomUpdate>(m)) _room_changed();
    if (_race) _race->on_net(m);
    // The pilot's app was started again and races from the start: so does this side.
    if (_race && _race->link() && _race->link()->partner_started_again()) {
      const RaceSetup again = _race->setup();
      toast("Seu parceiro voltou: a corrida recomeça.", YELLOW_TOAST);
      _start_race(again);
    }
  } else if (auto* start = std::get_if<protocol::RaceStart>(&m)) {
    // A race is started for a room of two; a start without one is none of ours. The start of a
    // race this run has raced already is the relay telling a returning player where it is.
    const bool known = _online_seed && *_online_seed == start->seed;
    if (_svc.net && _svc.net->me() && _svc.net->partner() && !known) _online_start(*start);
  } else if (auto* run = std::get_if<protocol::RunRecord>(&m)) {
    // Only the run asked for, and only while the ranking it was asked from is in front.
    if (run->row.id == _run_asked && dynamic_cast<RankingScreen*>(_screen)) _start_watch(*run);
  } else if (auto* ack = std::get_if<protocol::ReportAck>(&m)) {
    if (_race) _race->on_ack(*ack);
  } else if (auto* refusal = std::get_if<protocol::Refusal>(&m)) {
    toast(std::string(refusal_text(refusal->code)), RED_TOAST);
  } else if (std::holds_alternative<protocol::PartnerLeft>(m)) {
    // Said of a partner this client has (or, in a race, had); alone in no room it means nothing.
    if (!(_race && _race->online()) && !(_svc.net && _svc.net->in_room())) return;
    const bool racing = _race && _race->online() && !_race->finished();
    // A partner still in the room but away when it went did not leave: the relay stopped
    // keeping its place.
    const protocol::RoomPlayer* partner = _svc.net ? _svc.net->partner() : nullptr;
    if (racing && partner && !partner->online) {
      toast("A vaga do seu parceiro expirou.", YELLOW_TOAST);
      _race->end_alone();
      return;
    }
    toast("Seu parceiro saiu da sala.", YELLOW_TOAST);
    if (racing) {
      _end_race();
      show_online();
    }
  } else if (std::holds_alternative<protocol::LeftRoom>(m)) {
    // Out of the room in the middle of a race, the player being new to the relay: it was away
    // past what the relay keeps.
    if (_race && _race->online() && !_race->finished() && _svc.net && _svc.net->place_lost()) {
      toast("Sua vaga na sala expirou.", YELLOW_TOAST);
      _race->end_alone();
    }
  }
}

void Main::_room_changed() {
  const protocol::RoomPlayer* partner = _svc.net ? _svc.net->partner() : nullptr;
  const bool had = _partner_id.has_value();
  _partner_id = partner ? std::optional<int>(partner->id) : std::nullopt;
  // The owner waited alone with the code: who came in is news. The one who joined knows.
  if (partner && (!had || *_partner_id != partner->id) && _svc.net->is_owner() && !_race)
    toast(partner->name + " entrou na sala!", GREEN_TOAST);
}

void Main::_online_start(const protocol::RaceStart& m) {
  const protocol::RoomPlayer* me = _svc.net ? _svc.net->me() : nullptr;
  const protocol::RoomPlayer* partner = _svc.net ? _svc.net->partner() : nullptr;
  const std::string my_name = me ? me->name : std::string();
  const std::string their_name = partner ? partner->name : std::string();
  const bool pilot = !me || me->role == protocol::Role::Pilot;
  // The protocol has checked the route's range; the setup checks it is one of the game's.
  auto setup = RaceSetup::make(pilot ? RaceMode::Host : RaceMode::Guest, m.route, m.seed,
                               pilot ? my_name : their_name, pilot ? their_name : my_name);
  if (!setup) return;
  _online_seed = m.seed;
  _start_race(*setup);
}

void Main::toast(const std::string& t, eng::Color col) {
  if (!_toast) return;
  _toast->set_text(t);
  _toast->set_font_color(col);
  _toast_tw.kill();
  _toast->set_alpha(1.0f);
  _toast_tw = _toast->tween().wait(TOAST_HOLD).fade_to(*_toast, 0.0f, TOAST_FADE).handle();
  _place_toast(true);
}

void Main::_place_toast(bool fresh) {
  if (!_toast || !scene() || _toast->alpha() <= 0.0f) return;
  const eng::Vec2 view = scene()->view_size();
  const UiKit::Margins m = UiKit::safe_margins(*_toast);
  const eng::Vec2 text = _toast->min_size();
  const eng::Vec2 size{std::min(text.x + 2 * TOAST_PAD_X, view.x - 32 - m.l - m.r),
                       text.y + 2 * TOAST_PAD_Y};
  const std::vector<eng::Rect> taken = busy(shown_widgets(*this, _toast_layer));
  // It stays where it is while that place stays clear; a screen that changed under it moves it.
  const eng::Rect now = _toast->rect();
  bool clear = !fresh && now.w == size.x && now.h == size.y;
  for (const eng::Rect& r : taken) clear = clear && !r.intersects(now);
  if (clear) return;
  eng::Rect spot = free_spot({view.x - m.l - m.r, view.y - m.t - m.b}, size, taken, 16);
  spot.x += m.l, spot.y += m.t;
  _toast->set_rect(spot);
  _toast->layout();
}

void Main::pad_event(const eng::PadEvent& e) {
  if (e.kind != eng::PadEvent::Kind::ButtonDown) return;
  if (e.button == SDL_CONTROLLER_BUTTON_B) {
    back_request();
  } else if (e.button == SDL_CONTROLLER_BUTTON_START && _race) {
    if (_race->paused())
      _race->close_pause();
    else
      _race->open_pause();
  }
}

void Main::back_request() {
  if (_race && _race->watching()) {
    _leave_watch();
  } else if (_race) {
    if (_race->paused())
      _race->close_pause();
    else
      _race->open_pause();
  } else if (_screen) {
    _screen->back_request();
  } else {
    _quit();
  }
}

void Main::_quit() {
  _quit_asked = true;
#ifdef __EMSCRIPTEN__
  // A page that stopped its program would sit frozen: quitting leaves the page instead, back past
  // the history entry the page keeps for the back gesture.
  EM_ASM(window.history.go(-2));
  return;
#endif
  if (_svc.app) _svc.app->quit();
}

}  // namespace tavro
