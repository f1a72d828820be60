#pragma once
// The screen that closes every race, over the dimmed world: on the left the title the stars earn,
// the two characters' portraits, the players' names, the stars, the score and, when it beat the
// route's best, "NOVO RECORDE!" (without a star, only "the best so far"); on the right the route's
// name, eight statistics rows, at most one playful highlight of the race and the buttons for what
// comes next. It fades in over 0.3 s. Each button press comes out once as `action(a)`: Again, Swap,
// Next (when a route follows) and Menu after a local or solo race, Lobby and Menu after an online
// one; and Watch, to see the race again, wherever this device ran it.
//
// Once the relay has ranked the race (`set_ranked`), "COMPARTILHAR" beside "REVER CORRIDA" gives
// the run's id as `share`.
//
// The score counts up from 0 over COUNT_SECS, then each earned star pops in turn with its chime,
// a little higher each time. A tap anywhere but on a button shows the whole at once.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/signal.h"
#include "engine/tween.h"
#include "engine/ui/widget.h"
#include "game/race_setup.h"
#include "rules/sim_records.h"
#include "services/services.h"
#include "ui/ui_kit.h"

namespace eng {
class Button;
class Label;
}  // namespace eng

namespace tavro {

class Sfx;
class Stars;

class ResultsScreen : public eng::Widget {
 public:
  struct Title {
    const char* text;
    bool yellow;
  };
  static constexpr Title TITLES[4] = {{"O NATAL ATRASOU...", false},
                                      {"DÁ PRA MELHORAR!", false},
                                      {"MANDOU BEM!", true},
                                      {"NATAL SALVO!", true}};
  static constexpr double FADE_SECS = 0.3;
  // The score's count up, the pause between two stars and each star's pop.
  static constexpr double COUNT_SECS = 1.0;
  static constexpr double STAR_GAP = 0.3;
  static constexpr double POP_SECS = 0.25;
  // Under the numbers of a race whose seed the relay did not hand out (offline).
  static constexpr const char* OFFLINE_NOTE =
      "Corrida sem servidor: vale só para o seu recorde, não para o ranking.";
  // A new best with at least one star, and one without.
  static constexpr const char* RECORD = "NOVO RECORDE!";
  static constexpr const char* BEST_SO_FAR = "Seu melhor placar nesta rota, até agora.";

  explicit ResultsScreen(Services services = {});
  const UiKit& kit() const { return _kit; }

  // Builds the whole screen; once, before it is shown.
  void setup(const RaceResult& res, const RaceSetup& race, bool is_record);

  // The line the statistics earn, if any (first rule that holds).
  static std::optional<std::string> highlight(const SimStats& s);
  // "m:ss" of the truncated race time, with "  (não chegou)" when the finish was not reached.
  static std::string time_text(double secs, bool finished);
  // The statistics rows as shown: name and value.
  static std::vector<std::pair<std::string, std::string>> stat_rows(const RaceResult& res);

  // --- read-outs -----------------------------------------------------------------------------
  const std::string& title() const { return _title; }
  bool record_shown() const { return _record_shown; }
  // Whether it says the race counts for the local best only.
  bool offline_shown() const { return _offline_shown; }
  const std::vector<eng::Button*>& buttons() const { return _buttons; }
  // The button's action, in the order of `buttons()`.
  const std::vector<RaceAction>& actions() const { return _actions; }
  // The count up and the stars' pops: still running; the score and the stars shown now.
  bool counting() const { return _counting; }
  long long score_shown() const { return _shown; }
  int stars_lit() const;
  // Shows the whole score and every star now (a tap does it).
  void finish_count();
  // The race is the ranked run `run`: adds "COMPARTILHAR" (once; nothing for a run below 1).
  void set_ranked(int run);
  static constexpr const char* SHARE = "COMPARTILHAR";
  eng::Button* share_button() const { return _share; }
  eng::Signal<int> share;

  bool pointer_input(const eng::UiPointer& e) override;

  eng::Signal<RaceAction> action;

 private:
  void _btn(eng::Widget& row, const char* text, const eng::Color& col, RaceAction a);
  // Gives the buttons from `first` on (one row) the widest one's minimum width, so that the row
  // splits evenly even when one label is longer than its share.
  void _even_row(std::size_t first);
  void _show_score(long long v);
  void _start_count(int stars);

  UiKit _kit;
  std::string _title;
  bool _record_shown = false;
  bool _offline_shown = false;
  std::vector<eng::Button*> _buttons;
  std::vector<RaceAction> _actions;
  Sfx* _sfx;
  long long _score = 0;
  long long _shown = 0;
  bool _counting = false;
  eng::Label* _score_label = nullptr;
  Stars* _stars = nullptr;
  eng::TweenHandle _count;
  eng::Widget* _left = nullptr;
  eng::Widget* _again_row = nullptr;
  eng::Button* _share = nullptr;
};

}  // namespace tavro
