#pragma once
// The online lobby, where two players meet. Without a room it offers to create one or to join
// one by its four-letter code; inside a room it shows the code to pass on, who holds which role,
// the route and, to the owner, the start button, with the room's join link and its QR code. Its
// bar shows the connection and the server it is with. It keeps no room state of its own: every
// `refresh()` reads the relay client's room and identity afresh, as it does on every new room
// state or "left" from the server. Create and join go through
// the shell (`req`), which refuses them without a connection; the other requests go straight to the
// client. "VOLTAR" leaves the room; the platform's back request keeps it (coming back shows the
// room at once). A server that sends rooms faster than REFRESH_GAP gets one rebuild per gap, of the
// newest.

#include <string>

#include "engine/signal.h"
#include "engine/ui/label.h"
#include "engine/ui/text_entry.h"
#include "ui/menu_screen.h"

namespace tavro {

class OnlineLobby : public MenuScreen {
 public:
  static constexpr double REFRESH_GAP = 0.1;
  // The side of the QR code, quiet zone included, in screen units.
  static constexpr float QR_SIDE = 176.0f;

  explicit OnlineLobby(Services services = {});

  // Rebuilds the body: the room view inside a room, else the entry view. Nothing before the
  // screen is built.
  void refresh();
  void on_message(const protocol::ServerMessage& m) override;
  void on_connection(NetState state) override;

  // A request that needs a connection, with the words to show while it is on its way.
  eng::Signal<const protocol::ClientMessage&, const std::string&> req;
  eng::Signal<const std::string&> toast_req;

  eng::Widget* body() const { return _body; }
  // The status line as the player reads it ("● conectado  (42 ms)") and its colour. The fonts
  // have no "●", so the line draws it as a disc in front of the words.
  const std::string& status_text() const { return _status_text; }
  eng::Color status_color() const { return _status_color; }
  // The server the game plays through, as the bar shows it under the status ("host:port").
  const std::string& server_text() const { return _server_text; }
  eng::TextEntry* name_entry() const { return _name; }
  eng::TextEntry* code_entry() const { return _code; }
  bool showing_room() const { return _room_view; }
  // The room's join link as the room view shows it (and as its QR code holds it); empty outside
  // a room.
  const std::string& join_link() const { return _link; }

 protected:
  void _build() override;
  void _back_pressed() override;

 private:
  void _update_status();
  void _entry_view();
  void _room_view_build();
  void _save_name();
  void _create();
  void _join();

  eng::Widget* _body = nullptr;
  eng::TextEntry* _name = nullptr;
  eng::TextEntry* _code = nullptr;
  eng::Label* _status = nullptr;
  eng::Widget* _status_dot = nullptr;
  std::string _status_text;
  eng::Color _status_color;
  std::string _server_text;
  bool _room_view = false;
  bool _room_reachable = false;  // the room view was built while the relay answered
  std::string _link;
  bool _refresh_held = false;  // a refresh ran less than REFRESH_GAP ago
  bool _refresh_owed = false;  // and a room came since
  void _refresh_paced();
};

}  // namespace tavro
