#pragma once
// The ranking of teams per route, as the relay server keeps it. The screen asks for the table
// once when it opens, shows one route at a time under a row of tabs, and redraws whenever a
// "rank" reply arrives while it is open (all routes come in one reply, so a tab press never asks
// again). Without a reply yet it says whether it is waiting or has no connection, and offers to
// try again. Under the table, the player's own best on the route, kept on this device. Each row
// the relay numbered has an "ASSISTIR" button, which asks to watch that run (`watch(id)`).

#include <optional>

#include "engine/signal.h"
#include "engine/ui/box_container.h"
#include "ui/menu_screen.h"

namespace tavro {

class RankingScreen : public MenuScreen {
 public:
  // Rows shown for a route, as many as the relay keeps; a longer table is cut before any line
  // is built.
  static constexpr std::size_t SHOWN_ROWS = 20;
  // The widest the table stands, in units: on a wide screen a row's name stays near its score.
  static constexpr float MOST_WIDTH = 1440.0f;

  explicit RankingScreen(Services services = {});

  int route() const { return _route; }
  // Selects a tab, as its press does.
  void select(int route);
  // The list's lines, one widget per row of the table (or the one message line).
  eng::VBox* list() const { return _list; }
  eng::HBox* tabs() const { return _tabs; }
  static constexpr const char* SHARE = "COMPARTILHAR";
  static constexpr const char* RETRY = "TENTAR DE NOVO";
  static constexpr const char* FIRST = "CORRER ESTA ROTA";

  // The player wants to watch the ranked run with this row id.
  eng::Signal<int> watch;
  // "COMPARTILHAR" on a numbered row: that run's id, for its watch link.
  eng::Signal<int> share;
  // "CORRER ESTA ROTA" on a route nobody has ranked yet: the route the player would race.
  eng::Signal<int> race;
  // Takes the table from a ranking reply; other messages leave it alone.
  void on_message(const protocol::ServerMessage& m) override;
  // Asks again for the table once the connection is back.
  void on_connection(NetState state) override;
  // "TENTAR DE NOVO": reconnects now, or asks again when connected.
  void retry();
  // The bar under the table with the player's own best on the selected route.
  eng::HBox* mine() const { return _mine; }

 protected:
  void _build() override;
  void layout() override;

 private:
  void _render();
  void _render_mine();

  int _route = 0;
  std::optional<protocol::RankTable> _data;  // none until the first reply
  eng::Widget* _frame = nullptr;
  eng::HBox* _tabs = nullptr;
  eng::VBox* _list = nullptr;
  eng::HBox* _mine = nullptr;
};

}  // namespace tavro
