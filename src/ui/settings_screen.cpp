/*
 * Builds the settings form and carries its values to the shared `Settings`. Sliders and the switch
 * write there from their own handlers, while the name and server fields are read only on saving.
 * The server field has a small cycle of its own: each edit cancels a running test and rewrites the
 * note, a test starts the probe and turns on per-frame updates, and `update` polls until there is
 * a verdict, then turns them off. Checking, testing and saving read the typed address the same
 * way: trimmed, with empty standing for the built-in one. Without settings the form still shows,
 * with defaults, and stores nothing.
 */
#include "ui/settings_screen.h"

#include "engine/ui/center_box.h"
#include "engine/ui/grid.h"
#include "protocol/limits.h"
#include "protocol/names.h"
#include "services/net.h"
#include "services/player_name.h"
#include "services/relay_probe.h"
#include "services/settings.h"
#include "services/ws_url.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

// The colours the lobby's connection line speaks in.
const eng::Color GOOD = eng::Color::hex("86efac");
// WAIT shows while a test runs. BAD is shared by an address that cannot be used, a test that
// failed and a save that was refused.
const eng::Color WAIT = eng::Color::hex("fde68a");
const eng::Color BAD = eng::Color::hex("fca5a5");
const eng::Color PLAIN{1, 1, 1, 0.85f};

// A URL is longer than a name, but not without end.
constexpr int SERVER_LEN = 200;

}  // namespace

SettingsScreen::SettingsScreen(Services services) : MenuScreen(services) {}

// Defined here because the header only declares `RelayProbe`, and destroying the `unique_ptr` to
// it needs the full type.
SettingsScreen::~SettingsScreen() = default;

// The handler keeps its own copy of `cb`, since the slider outlives this call. Connecting through
// `tracker()` ties the link to this screen.
std::unique_ptr<eng::Slider> SettingsScreen::_slider(float val, std::function<void(float)> cb) {
  auto s = std::make_unique<eng::Slider>();
  s->set_range(0.0, 1.0, 0.05);
  s->set_value(val);  // before the link: showing the stored value echoes nothing
  s->value_changed.connect(tracker(), [cb](double v) { cb(static_cast<float>(v)); });
  s->set_min_size({300, ROW});
  s->set_h_flags(eng::Align::Fill, true);
  s->set_v_flags(eng::Align::Center);
  return s;
}

// The backdrop is added first so that it lies under the form. The form is put together while
// `center` is still owned here, and the raw pointers kept from it stay valid because moving the
// `unique_ptr` does not move the widgets.
void SettingsScreen::_build() {
  add_widget(kit().backdrop(0.75f));
  auto center = std::make_unique<eng::CenterBox>();
  _fill_inside(*center, 20);
  auto* col = center->add_widget(UiKit::vbox(14));
  auto* title = col->add_widget(kit().label("AJUSTES", 48, UiKit::YELLOW, 10));
  title->set_text_align(eng::Align::Center);

  auto* row = col->add_widget(UiKit::hbox(20));
  auto* player = row->add_widget(UiKit::panel());
  player->set_v_flags(eng::Align::Fill);
  _build_player(*player);
  auto* server = row->add_widget(UiKit::panel());
  server->set_v_flags(eng::Align::Fill);
  _build_server(*server);

  auto* buttons = col->add_widget(UiKit::hbox(16));
  _save_btn = buttons->add_widget(kit().button("SALVAR", UiKit::GREEN, 30, int(ROW)));
  _save_btn->set_h_flags(eng::Align::Fill, true);
  _save_btn->pressed.connect(tracker(), [this] { _save(); });
  auto* about_btn = buttons->add_widget(kit().button("SOBRE", UiKit::NAVY2, 30, int(ROW)));
  about_btn->pressed.connect(tracker(), [this] { about.emit(); });
  add_widget(std::move(center));
  // Last, since it needs the field, the note and the test button to exist: it writes the first
  // note and sets the button's state.
  _check_server();
}

// Children go into the grid in pairs, a label and then its control, and a new row has to keep that
// order.
void SettingsScreen::_build_player(eng::Widget& panel) {
  // May be null. The handlers below copy this pointer rather than capture by reference, as they
  // run long after this function has returned.
  Settings* st = _svc.settings;
  auto* grid = panel.add_widget(std::make_unique<eng::Grid>(2, 24, 8));
  auto row_label = [&](const char* t) {
    auto* l = grid->add_widget(kit().label(t, 28, UiKit::WHITE, 7));
    l->set_v_flags(eng::Align::Center);
  };

  row_label("Nome");
  auto name = std::make_unique<eng::TextEntry>();
  // The field stops at the protocol's own name length, so a longer name cannot be typed here.
  name->set_max_length(static_cast<int>(protocol::NAME_LEN));
  name->set_text(st ? st->player_name : std::string());
  name->set_min_size({300, ROW});
  name->set_h_flags(eng::Align::Fill, true);
  _name = grid->add_widget(std::move(name));

  row_label("Efeitos");
  // With no settings the slider starts at 0.8 and moving it does nothing. Otherwise each change is
  // stored and applied at once, but reaches the file only through `_save`.
  _effects = grid->add_widget(_slider(st ? st->volume : 0.8f, [st](float v) {
    if (!st) return;
    st->volume = v;
    st->apply();
  }));
  row_label("Música");
  _music = grid->add_widget(_slider(st ? st->music : 0.55f, [st](float v) {
    if (!st) return;
    st->music = v;
    st->apply();
  }));
  row_label("Vibração");
  auto vib = std::make_unique<eng::Toggle>(st ? st->vibration : true);
  // The whole rest of the row takes the finger; the switch is drawn at its left.
  vib->set_min_size({0, ROW});
  vib->set_h_flags(eng::Align::Fill, true);
  vib->set_v_flags(eng::Align::Center);
  // The switch only stores its value; unlike the volumes it does not call `apply`.
  vib->toggled.connect(tracker(), [st](bool on) {
    if (st) st->vibration = on;
  });
  _vibration = grid->add_widget(std::move(vib));
}

void SettingsScreen::_build_server(eng::Widget& panel) {
  auto* col = panel.add_widget(UiKit::vbox(10));
  col->add_widget(kit().label("Servidor", 28, UiKit::WHITE, 7));
  auto entry = std::make_unique<eng::TextEntry>();
  entry->set_max_length(SERVER_LEN);
  const std::string builtin = Settings::default_server_url();
  // Without settings the built-in address stands in, so the field comes up empty.
  const std::string current = _svc.settings ? _svc.settings->server_url : builtin;
  // The built-in address is the empty field (the note under it names it): only a chosen one is
  // text.
  entry->set_text(current == builtin ? std::string() : current);
  entry->set_placeholder("ex.: 192.168.0.10:8787");
  entry->set_min_size({340, ROW});
  entry->set_h_flags(eng::Align::Fill, true);
  // Connected after the text is set, so filling the field here cannot start a check before the
  // note and the button are made.
  entry->text_changed.connect(tracker(), [this](const std::string&) { _check_server(); });
  _server = col->add_widget(std::move(entry));

  auto note = kit().text("", 24, PLAIN);
  note->set_min_size({340, 64});
  note->set_v_flags(eng::Align::Fill, true);
  _server_note = col->add_widget(std::move(note));

  _test_btn = col->add_widget(kit().button("TESTAR", UiKit::BLUE, 26, int(ROW)));
  _test_btn->pressed.connect(tracker(), [this] { _test_server(); });
}

// Text and colour are set together, so a message never keeps the colour of the one before it.
void SettingsScreen::_note(const std::string& text, eng::Color color) {
  if (!_server_note) return;
  _server_note->set_text(text);
  _server_note->set_font_color(color);
}

void SettingsScreen::_check_server() {
  if (!_server) return;
  // A new address makes the last test's verdict stale.
  if (_probe) _probe->cancel();
  // With polling stopped as well, the old address's result cannot overwrite the note written
  // below.
  set_updating(false);
  const std::string typed(protocol::trim_blanks(_server->text()));
  // An empty field is valid, so the test button is enabled for it and will ask the built-in
  // address. The note shows just the host part when that address parses, else the whole string.
  if (typed.empty()) {
    const auto u = WsUrl::parse(Settings::default_server_url());
    _note("Vazio: o jogo usa o servidor padrão, " +
              (u ? u->host_header() : Settings::default_server_url()) + ".",
          PLAIN);
    if (_test_btn) _test_btn->set_disabled(false);
    return;
  }
  const auto url = relay_url_from_typed(typed);
  // Only an address that converts to a relay URL can be tested; the button comes back with the
  // first edit that makes it valid.
  if (_test_btn) _test_btn->set_disabled(!url);
  if (url)
    _note("Vai usar " + *url, PLAIN);
  else
    _note("Isso não é um endereço de servidor. Exemplo: 192.168.0.10:8787", BAD);
}

// Works out the address again from the field rather than keeping one from the last check, and does
// nothing if it is not usable.
void SettingsScreen::_test_server() {
  const std::string typed(protocol::trim_blanks(_server ? _server->text() : std::string()));
  const auto url = typed.empty() ? std::optional<std::string>(Settings::default_server_url())
                                 : relay_url_from_typed(typed);
  if (!url) return;
  // One probe serves all tests of this screen. The certificate file setting is read only when it
  // is made, so a later change of the environment is not seen.
  if (!_probe) _probe = std::make_unique<RelayProbe>(NetConfig::ca_file_from_env());
  _probe->start(*url);
  _note("Testando " + *url + "...", WAIT);
  set_updating(true);
  // Polls once right away, so a probe that has already finished shows its result without waiting
  // for a frame. Updates are turned on before this, because `update` turns them off again on a
  // verdict.
  update(0);
}

// While the probe is trying, the early return leaves updates on. Every other state falls out of
// the switch and turns them off, so a verdict is written once.
void SettingsScreen::update(double dt) {
  if (!_probe) return;
  _probe->update(dt);
  switch (_probe->state()) {
    case RelayProbe::State::Trying:
      return;
    case RelayProbe::State::Answered:
      _note("Respondeu em " + std::to_string(_probe->round_trip_ms()) + " ms.", GOOD);
      break;
    case RelayProbe::State::NoAnswer:
      _note("Nenhum servidor respondeu nesse endereço.", BAD);
      break;
    case RelayProbe::State::NotARelay:
      _note("Algo respondeu, mas não é um servidor do Zuzida Tavro.", BAD);
      break;
    case RelayProbe::State::Idle:
      break;
  }
  set_updating(false);
}

void SettingsScreen::_save() {
  Settings* st = _svc.settings;
  bool server_moved = false;
  if (st && _server) {
    // The address is checked before anything is stored: a refused save leaves the server and the
    // name as they were and the screen open.
    const std::string typed(protocol::trim_blanks(_server->text()));
    const auto url = typed.empty() ? std::optional<std::string>(Settings::default_server_url())
                                   : relay_url_from_typed(typed);
    if (!url) {
      _note("Corrija o endereço do servidor ou apague-o para usar o padrão.", BAD);
      return;
    }
    // Compared before the new value overwrites the old. An emptied field stores the built-in URL
    // itself, so going from a chosen server back to the default counts as a move and reconnects.
    server_moved = *url != st->server_url;
    st->server_url = *url;
  }
  // Stays false when there are no settings to write to.
  bool ok = false;
  if (st) {
    // The volumes and the switch are already set; a changed name saves them along with it.
    ok = (_name && save_player_name(_name->text(), *st, _svc.net)) || st->save();
  }
  // Net reads the address at each connection: a new one is taken at once.
  if (server_moved && _svc.net) _svc.net->reconnect_now();
  // The result goes out before `closed`, and both are sent even when writing failed, so a listener
  // to `saved` is the one to report that. Nothing of the screen is used after `closed`.
  saved.emit(ok);
  closed.emit();
}

}  // namespace tavro
