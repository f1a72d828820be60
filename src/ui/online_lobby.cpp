/*
 * Shows the online lobby as a lasting title bar over a body that is either the name and code entry
 * or the room. `refresh` empties `_body` and builds the view that `Net::in_room` calls for, so
 * pointers into the body last only until the next refresh. Room news from the relay comes through
 * `_refresh_paced`, which limits the rate, while a connection change rewrites the status and
 * rebuilds only when the room's reachability flips. Creating and joining go out as `req`; leaving,
 * swapping roles, choosing a route and starting go straight to `Net`.
 */
#include "ui/online_lobby.h"

#include "engine/text/text_layout.h"
#include "engine/ui/utf8.h"
#include "protocol/names.h"
#include "rules/route.h"
#include "services/net.h"
#include "services/player_name.h"
#include "services/settings.h"
#include "services/ws_url.h"
#include "ui/qr_view.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

std::unique_ptr<eng::Label> heading(const UiKit& kit, const char* t) {
  return kit.label(t, 30, UiKit::WHITE, 8);
}

}  // namespace

OnlineLobby::OnlineLobby(Services services) : MenuScreen(services) {}

void OnlineLobby::on_message(const protocol::ServerMessage& m) {
  // Only these two messages rebuild the body. A rebuild makes new entry fields, so a half-typed
  // code does not survive it.
  if (std::holds_alternative<protocol::RoomUpdate>(m) ||
      std::holds_alternative<protocol::LeftRoom>(m))
    _refresh_paced();
}

// The first call refreshes at once and opens a gap of REFRESH_GAP; calls within the gap only leave
// a mark, and one refresh at its end serves them all. Three messages in quick succession thus give
// two refreshes. Nothing is lost by this, because `refresh` reads the room's state as it is when
// it runs, not the message.
void OnlineLobby::_refresh_paced() {
  if (_refresh_held) {
    _refresh_owed = true;
    return;
  }
  refresh();
  _refresh_held = true;
  after(REFRESH_GAP, [this] {
    // The hold must be lifted before the call below, which would otherwise only mark another
    // refresh as owed. That call opens a new gap, so a steady stream of news stays paced.
    _refresh_held = false;
    if (!_refresh_owed) return;
    _refresh_owed = false;
    _refresh_paced();
  });
}

void OnlineLobby::on_connection(NetState state) {
  _update_status();
  // A room whose relay went away, or came back, is shown anew: its code only while reachable.
  if (_room_view && (state == NetState::Online) != _room_reachable) refresh();
}

void OnlineLobby::_back_pressed() {
  // The room is left before `back` is emitted, because `back` makes the shell switch screens and
  // the player would still be sitting in the room.
  if (_svc.net && _svc.net->in_room()) _svc.net->leave_room();
  back.emit();
}

void OnlineLobby::_build() {
  add_widget(kit().backdrop(0.7f));
  auto frame = UiKit::vbox(18);
  frame->set_mouse_filter(eng::MouseFilter::Ignore);
  _fill_inside(*frame, 24);
  auto* bar = _title_bar(*frame, "JOGAR ONLINE");
  // The connection's state, and under it the server it is with (chosen in AJUSTES).
  auto* where = bar->add_widget(UiKit::vbox(0));
  where->set_mouse_filter(eng::MouseFilter::Ignore);
  where->set_v_flags(eng::Align::Center);
  auto* status = where->add_widget(UiKit::hbox(8));
  status->set_mouse_filter(eng::MouseFilter::Ignore);
  status->set_h_flags(eng::Align::End);
  auto dot = std::make_unique<eng::Widget>();
  dot->set_mouse_filter(eng::MouseFilter::Ignore);
  dot->set_min_size({16, 16});
  dot->set_v_flags(eng::Align::Center);
  eng::Widget* dot_raw = dot.get();
  // The callback belongs to the dot it points to, so `dot_raw` is valid whenever it runs. It reads
  // `_status_color` as it draws, which is why `_update_status` needs only to ask for a redraw.
  dot->set_draw([this, dot_raw](eng::Canvas& c) {
    const eng::Vec2 mid = dot_raw->size() * 0.5f;
    c.circle(mid, 8.0f, UiKit::INK);
    c.circle(mid, 6.0f, _status_color);
  });
  _status_dot = status->add_widget(std::move(dot));
  _status = status->add_widget(kit().label("", 22, UiKit::WHITE, 6, false));
  _status->set_v_flags(eng::Align::Center);
  const std::string url = _svc.settings ? _svc.settings->server_url : std::string();
  const auto parsed = WsUrl::parse(url);
  // Set only in this build, so the line keeps the address the settings held when the lobby was
  // built.
  _server_text = parsed ? parsed->host_header() : "endereço inválido";
  auto* server =
      where->add_widget(kit().label(_server_text, 24, eng::Color{1, 1, 1, 0.7f}, 0, false));
  server->set_h_flags(eng::Align::End);

  auto body = UiKit::vbox(0);
  body->set_mouse_filter(eng::MouseFilter::Ignore);
  body->set_v_flags(eng::Align::Fill, true);
  _body = frame->add_widget(std::move(body));
  add_widget(std::move(frame));

  // Both calls come last: `refresh` returns without doing anything while `_body` is null, and
  // `_update_status` does the same without `_status`.
  refresh();
  _update_status();
}

void OnlineLobby::_update_status() {
  // The connection may change before the widgets exist; `_build` calls this again at its end.
  // Without a relay client the state counts as Offline, so the Online branch can use `_svc.net`
  // without a test.
  if (!_status) return;
  const NetState state = _svc.net ? _svc.net->state() : NetState::Offline;
  if (state == NetState::Online) {
    _status_text = "● conectado  (" + std::to_string(_svc.net->ping_ms()) + " ms)";
    _status_color = eng::Color::hex("86efac");
  } else if (state == NetState::Connecting) {
    _status_text = "● conectando...";
    _status_color = eng::Color::hex("fde68a");
  } else {
    _status_text = "● sem conexão";
    _status_color = eng::Color::hex("fca5a5");
  }
  // The bullet stays in `_status_text` but is cut from the label, where the drawn dot stands for
  // it. `substr` counts bytes, and "● " is 4 of them in UTF-8, so the length is taken from the
  // string itself. Each text above must begin with exactly this prefix.
  const std::string dot = "● ";
  _status->set_text(_status_text.substr(dot.size()));
  _status->set_font_color(_status_color);
  _status_dot->queue_redraw();
}

void OnlineLobby::refresh() {
  if (!built() || !_body) return;
  _body->free_children();
  // Both fields are children of the body just emptied. `_save_name` and `_join` test these
  // pointers, and only the entry view sets them again.
  _name = _code = nullptr;
  _link.clear();
  _room_view = _svc.net && _svc.net->in_room();
  if (_room_view)
    _room_view_build();
  else
    _entry_view();
}

void OnlineLobby::_entry_view() {
  auto* row = _body->add_widget(UiKit::hbox(24));
  row->set_mouse_filter(eng::MouseFilter::Ignore);
  row->set_v_flags(eng::Align::Center, true);

  auto* left = row->add_widget(UiKit::panel());
  left->set_h_flags(eng::Align::Fill, true);
  auto* lc = left->add_widget(UiKit::vbox(16));
  lc->add_widget(heading(kit(), "SEU NOME"));
  auto name = std::make_unique<eng::TextEntry>();
  name->set_max_length(static_cast<int>(protocol::NAME_LEN));
  name->set_text(_svc.settings ? _svc.settings->player_name : std::string());
  name->set_min_size({0, 62});
  _name = lc->add_widget(std::move(name));
  auto* hint = lc->add_widget(kit().text(
      "Crie uma sala e mande o código para o seu parceiro. Cada um joga no próprio celular."));
  hint->set_v_flags(eng::Align::Fill, true);
  auto* create = lc->add_widget(kit().button("CRIAR SALA", UiKit::YELLOW));
  create->set_nav_first(true);
  create->pressed.connect(tracker(), [this] { _create(); });

  auto* right = row->add_widget(UiKit::panel());
  right->set_h_flags(eng::Align::Fill, true);
  auto* rc = right->add_widget(UiKit::vbox(16));
  rc->add_widget(heading(kit(), "TEM UM CÓDIGO?"));
  auto code = std::make_unique<eng::TextEntry>();
  code->set_max_length(static_cast<int>(protocol::CODE_LEN));
  code->set_placeholder("ABCD");
  code->set_text_align(eng::Align::Center);
  code->set_min_size({0, 62});
  eng::TextEntry* code_raw = code.get();
  // Upper-cases itself; setting the text fires the notice again, which then finds nothing to do.
  code->text_changed.connect(tracker(), [code_raw](const std::string& t) {
    const std::string up = eng::utf8::upper(t);
    if (up != t) {
      // Replacing the text is followed by moving the caret to the end, even when the edit was in
      // the middle.
      code_raw->set_text(up);
      code_raw->set_caret(code_raw->length());
    }
  });
  _code = rc->add_widget(std::move(code));
  auto* hint2 =
      rc->add_widget(kit().text("Digite o código de 4 letras que seu parceiro te mandou."));
  hint2->set_v_flags(eng::Align::Fill, true);
  auto* join = rc->add_widget(kit().button("ENTRAR NA SALA", UiKit::GREEN));
  join->pressed.connect(tracker(), [this] { _join(); });
}

void OnlineLobby::_room_view_build() {
  // Needs a relay client and a room; `refresh` calls this only when it has both.
  Net& net = *_svc.net;
  // A copy, so the whole view is built from one state of the room.
  const protocol::RoomState r = net.room();
  auto* row = _body->add_widget(UiKit::hbox(24));
  row->set_mouse_filter(eng::MouseFilter::Ignore);
  row->set_v_flags(eng::Align::Fill, true);

  // On a phone held sideways the code stands beside its QR code, so the panel fits the height
  // its finger-sized buttons leave.
  const bool tight = UiKit::short_screen(*this);
  auto* code_panel = row->add_widget(UiKit::panel());
  code_panel->set_min_size({tight ? 470.0f : 330.0f, 0});
  auto* cc = code_panel->add_widget(UiKit::vbox(14));
  cc->set_alignment(eng::Align::Center);
  // Without the relay nobody can join: no code, QR or link to hand out until it answers again.
  _room_reachable = net.state() == NetState::Online;
  // The value just stored is also what `on_connection` compares the new state with to decide on a
  // rebuild.
  if (!_room_reachable) {
    cc->add_widget(heading(kit(), "SALA INACESSÍVEL"));
    auto* why = cc->add_widget(kit().text(
        "Sem conexão com o servidor: ninguém consegue entrar agora. O código volta quando a "
        "conexão voltar."));
    why->set_v_flags(eng::Align::Fill, true);
  } else {
    // The link opens the game straight into this room; the second phone's camera reads it here.
    _link = join_link_here(_svc.settings ? _svc.settings->server_url : std::string(), r.code);
    // `named` is the box that takes the heading and the code: the column itself, or on a short
    // screen a box beside the QR code. The QR code is therefore added either here or below the
    // code, never twice, and not at all when there is no link.
    eng::BoxContainer* named = cc;
    if (tight && !_link.empty()) {
      auto* top = cc->add_widget(UiKit::hbox(18));
      top->set_h_flags(eng::Align::Center);
      top->add_widget(qr_view(_link, QR_SIDE));
      named = top->add_widget(UiKit::vbox(6));
      named->set_v_flags(eng::Align::Center);
      named->set_alignment(eng::Align::Center);
    }
    named->add_widget(heading(kit(), "CÓDIGO DA SALA"));
    auto* code = named->add_widget(kit().label(r.code, 72, UiKit::YELLOW, 12));
    code->set_text_align(eng::Align::Center);
    if (!_link.empty()) {
      if (!tight) cc->add_widget(qr_view(_link, QR_SIDE));
      // As large as reading text, and broken over two lines rather than cut (a player may type
      // it): before its room, where it does not fit on one.
      auto* link = cc->add_widget(kit().text(_link, 16, eng::Color{1, 1, 1, 0.85f}));
      link->set_text_align(eng::Align::Center);
      const std::size_t room = _link.find("?sala=");
      // The width is that of the panel less 44: 286 normally, 426 on a short screen. A link that
      // measures wider gets its line break just before "?sala=", so the second line starts with
      // the room. Without a body font, or without that part in the link, the text stays as it is.
      const float width = code_panel->custom_min_size().x - 44;
      if (eng::FontFace f = kit().body_font(); f && room != std::string::npos) {
        eng::TextStyle st;
        st.size = link->text_size();
        st.weight = f.weight;
        if (eng::measure_text(*f.font, _link, st).width > width)
          link->set_text(_link.substr(0, room) + "\n" + _link.substr(room));
      }
    }
    cc->add_widget(kit().text("Mande o código ou o link para o seu parceiro entrar."));
  }
  auto* leave = cc->add_widget(kit().button("SAIR DA SALA", UiKit::RED, 28, 70));
  // Rebuilds at once rather than waiting for the relay's message; the view that appears depends on
  // what `in_room` answers by then.
  leave->pressed.connect(tracker(), [this] {
    if (_svc.net) _svc.net->leave_room();
    refresh();
  });

  auto* players = row->add_widget(UiKit::panel());
  players->set_h_flags(eng::Align::Fill, true);
  auto* pc = players->add_widget(UiKit::vbox(tight ? 12 : 16));
  pc->set_alignment(eng::Align::Center);
  auto* slots = pc->add_widget(UiKit::hbox(16));
  for (protocol::Role role : {protocol::Role::Pilot, protocol::Role::Deliverer}) {
    // Null means the seat is empty, and `who` is read only under `taken`. It comes from the local
    // `r`, so no callback may keep it.
    const protocol::RoomPlayer* who = r.in_role(role);
    const bool taken = who != nullptr;
    auto* slot = slots->add_widget(UiKit::hbox(12));
    slot->set_h_flags(eng::Align::Fill, true);
    auto* card =
        slot->add_widget(kit().portrait_card(UiKit::role_who(role), tight ? 100 : 120, taken));
    // An empty seat shows only the ghost of who will sit there.
    if (!taken) card->set_alpha(0.35f);
    auto* words = slot->add_widget(UiKit::vbox(2));
    words->set_h_flags(eng::Align::Fill, true);
    words->set_v_flags(eng::Align::Center);
    words->add_widget(kit().label(eng::utf8::upper(UiKit::role_name(role)), 26, UiKit::YELLOW, 7));
    std::string line = "esperando...";
    if (taken) {
      line = who->name;
      // The two marks are independent and can both follow the name, in this order. They make the
      // line longer than the name's own limit allows for, and the label below is clipped to its
      // slot.
      if (who->id == net.my_id()) line += " (você)";
      if (!who->online) line += " · caiu";
    }
    auto* name = words->add_widget(
        kit().label(line, 22, taken ? UiKit::WHITE : eng::Color{1, 1, 1, 0.45f}, 6, false));
    name->set_clip_text(true);
  }
  auto* swap = pc->add_widget(kit().button("TROCAR PAPÉIS", UiKit::BLUE, 24, 62));
  swap->pressed.connect(tracker(), [this] {
    if (_svc.net) _svc.net->swap_roles();
  });
  pc->add_widget(heading(kit(), "ROTA"));
  auto* routes = pc->add_widget(UiKit::hbox(10));
  const int current = r.route;
  const bool owner = net.is_owner();
  for (int i = 0; i < Route::route_count(); ++i) {
    const bool on = i == current;
    auto* b = routes->add_widget(kit().button(std::string(Route::DEFS[std::size_t(i)].name),
                                              on ? UiKit::YELLOW : UiKit::NAVY2, 20, 58));
    b->set_h_flags(eng::Align::Fill, true);
    // The owner can press every route. For a guest with route 1 current, button 1 stays enabled
    // and the others are disabled.
    b->set_disabled(!owner && !on);
    // `i` is captured by value, since the loop goes on changing it. A press only sends the choice:
    // the yellow moves when a later refresh reads a new `r.route`.
    b->pressed.connect(tracker(), [this, i] {
      if (_svc.net) _svc.net->choose_route(i);
    });
  }
  const bool ready = r.ready();
  if (owner) {
    auto* go = pc->add_widget(
        kit().button(ready ? "COMEÇAR CORRIDA" : "ESPERANDO PARCEIRO...", UiKit::GREEN, 28, 72));
    // The owner's button is there from the start but stays disabled until the room is ready; the
    // refresh that follows a room update builds it anew with the other text and enabled.
    go->set_disabled(!ready);
    go->set_nav_first(true);
    go->pressed.connect(tracker(), [this] {
      if (_svc.net) _svc.net->start_race();
    });
  } else {
    pc->add_widget(kit().text("Quem criou a sala escolhe a rota e começa a corrida."));
  }
}

void OnlineLobby::_save_name() {
  // `_name` is null in the room view, and without settings there is nowhere to keep the name. Both
  // requests call this first, so the name is saved before they are emitted.
  if (_name && _svc.settings) save_player_name(_name->text(), *_svc.settings, _svc.net);
}

void OnlineLobby::_create() {
  _save_name();
  req.emit(protocol::CreateRoom{}, "Criando sala...");
}

void OnlineLobby::_join() {
  _save_name();
  // Trimmed and upper-cased once more before the check, so " abcd " counts as "ABCD".
  const std::string code =
      eng::utf8::upper(std::string(protocol::trim_blanks(_code ? _code->text() : std::string())));
  int chars = 0;  // characters, not bytes: "Ç" counts once
  // In UTF-8 a byte of the form 10xxxxxx continues a character and is not counted. "Ç" is C3 87:
  // C3 counts, 87 does not, so "ABÇD" has 5 bytes but 4 characters.
  for (unsigned char c : code)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars != static_cast<int>(protocol::CODE_LEN)) {
    // A code of the wrong length ends here with a toast and no request; the name has already been
    // saved by then.
    toast_req.emit("O código tem 4 letras");
    return;
  }
  req.emit(protocol::JoinRoom{code}, "Entrando na sala " + code + "...");
}

}  // namespace tavro
