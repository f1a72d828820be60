/*
 * Shows a finished race's result and turns the player's next choice into a signal. `setup` builds
 * the widgets once from the race result, then starts a tween that counts the score up and lights
 * the earned stars. `_counting` says whether that tween still runs: a press, or a direct call to
 * `finish_count`, ends it early and jumps to the final state. Buttons made through `_btn` report
 * by `action`, while the one `set_ranked` adds reports a run id by `share`. `set_ranked` does
 * nothing until `setup` has made the left column.
 */
#include "ui/results_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/center_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/grid.h"
#include "engine/ui/utf8.h"
#include "rules/route.h"
#include "services/sfx.h"
#include "ui/hud.h"
#include "ui/stars.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

// `f` must hold exactly one conversion, and it must take an int. Text beyond 159 bytes is cut, so
// keep the lines passed here short.
std::string fmt(const char* f, int a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

}  // namespace

// Until `setup` runs there is nothing to press, so the empty full-size widget lets presses
// through; `setup` switches the filter to Stop.
ResultsScreen::ResultsScreen(Services services) : _kit(services), _sfx(services.sfx) {
  set_full_rect();
  set_mouse_filter(eng::MouseFilter::Ignore);
}

int ResultsScreen::stars_lit() const {
  return _stars ? _stars->lit() : 0;
}

// `_shown` is kept apart from the label, so `score_shown` follows the count at each step.
void ResultsScreen::_show_score(long long v) {
  _shown = v;
  if (_score_label) _score_label->set_text(Hud::fmt_int(v));
}

// Needs `_stars`, so it can only run once `setup` has built them. The steps play in turn: with
// three stars, 1.0 s of counting, then 0.1 + 0.25 s for the first star and 0.3 + 0.25 s for each
// of the others, 2.45 s in all.
void ResultsScreen::_start_count(int stars) {
  _counting = true;
  _show_score(0);
  _stars->light(0);
  auto& tw = tween();
  const auto total = static_cast<float>(_score);
  tw.from_to([this](float k) { _show_score(std::llround(k)); }, 0.0f, total, COUNT_SECS)
      .ease(eng::Trans::Quad, eng::Ease::Out);
  for (int i = 1; i <= stars; ++i) {
    // Each star appears at 1.6 times its size and shrinks to 1.0. The chime's pitch goes 1.0,
    // 1.12, 1.24.
    tw.wait(i == 1 ? 0.1 : STAR_GAP).call([this, i] {
      _stars->light(i, 1.6f);
      if (_sfx) _sfx->play(SoundEffect::Star, 1.0 + 0.12 * (i - 1));
    });
    tw.from_to([this, i](float k) { _stars->light(i, k); }, 1.6f, 1.0f, POP_SECS)
        .ease(eng::Trans::Back, eng::Ease::Out);
  }
  tw.call([this] { _counting = false; });
  // Kept so that `finish_count` can stop the steps still to come.
  _count = tw.handle();
}

// Does nothing when no count is running, so calling it twice is harmless. The tween is killed
// before the final values are set, otherwise a later step would overwrite them. Its last step,
// which clears `_counting`, then never runs, so the flag is cleared here. Skipped stars make no
// sound.
void ResultsScreen::finish_count() {
  if (!_counting) return;
  _count.kill();
  _counting = false;
  _show_score(_score);
  if (_stars) _stars->light(_stars->filled());
}

// The first valid run wins: once the button exists, later calls return and its id stays. The
// button is not entered in `buttons()` or `actions()`, since it has no RaceAction.
void ResultsScreen::set_ranked(int run) {
  if (_share || run <= 0 || !_left) return;
  // A guest's screen has no "REVER CORRIDA" row, so the row is made here on demand.
  if (!_again_row) {
    _again_row = _left->add_widget(UiKit::hbox(12));
    _again_row->set_h_flags(eng::Align::Center);
  }
  _share = _again_row->add_widget(kit().button(SHARE, UiKit::NAVY2, 26, 68));
  _share->pressed.connect(tracker(), [this, run] { share.emit(run); });
}

// Only the press that ends the count is consumed; once the count is over, this returns false.
bool ResultsScreen::pointer_input(const eng::UiPointer& e) {
  if (e.kind != eng::PointerEvent::Kind::Down || !_counting) return false;
  finish_count();
  return true;
}

// The order is the priority, so the rarer sights come before the plain feats. One penguin, three
// splashes and a combo of 9 give the splash line, because one penguin is below its threshold and
// splashes are tested before the combo.
std::optional<std::string> ResultsScreen::highlight(const SimStats& s) {
  if (s.penguins >= 2) return fmt("Pinguins atropelados: %d. (Calma, eles estão bem.)", s.penguins);
  if (s.hats >= 1) return fmt("Cartolas de boneco de neve derrubadas: %d. Mira de elite!", s.hats);
  if (s.goblins >= 1) return fmt("Ranzinzas nocauteados com presente: %d.", s.goblins);
  if (s.splashes >= 3) return fmt("O Tavro tomou %d banhos gelados hoje.", s.splashes);
  if (s.aerial >= 2) return fmt("%d entregas no meio do salto. Coisa de cinema!", s.aerial);
  if (s.best_combo >= 5) return fmt("Sequência de %d chaminés sem errar!", s.best_combo);
  return std::nullopt;
}

std::string ResultsScreen::time_text(double secs, bool finished) {
  // Infinity and NaN become 0 before the cast, which is undefined for them; a negative time
  // becomes 0 too. 125.9 reads "2:05", and there is no hours part: 3725 reads "62:05".
  double t = std::isfinite(secs) ? std::max(0.0, secs) : 0.0;
  long whole = static_cast<long>(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld:%02ld%s", whole / 60, whole % 60,
                finished ? "" : "  (não chegou)");
  return buf;
}

// The order here is the order on screen, since `setup` fills its grid straight from this list.
std::vector<std::pair<std::string, std::string>> ResultsScreen::stat_rows(const RaceResult& res) {
  const SimStats& s = res.stats;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d de %d", s.deliveries, res.houses);
  return {{"Entregas", buf},
          {"Melhor combo", fmt("x%d", s.best_combo)},
          {"Entregas aéreas", std::to_string(s.aerial)},
          {"Tombos do trenó", std::to_string(s.crashes)},
          {"Tchibuns no gelo", std::to_string(s.splashes)},
          {"Presentes queimados", std::to_string(s.burned)},
          {"Lançamentos errados", std::to_string(s.misses)},
          {"Tempo", time_text(res.time, res.finished)}};
}

// `_buttons` and `_actions` grow together, so one index serves both; add to neither alone.
void ResultsScreen::_btn(eng::Widget& row, const char* text, const eng::Color& col, RaceAction a) {
  auto* b = row.add_widget(kit().button(text, col, 26, 68));
  b->set_h_flags(eng::Align::Fill, true);
  b->pressed.connect(tracker(), [this, a] { action.emit(a); });
  _buttons.push_back(b);
  _actions.push_back(a);
}

// Covers everything from `first` to the end of `_buttons`, so call it before the next row's
// buttons are added. Each button keeps its own minimum height.
void ResultsScreen::_even_row(std::size_t first) {
  float widest = 0;
  for (std::size_t i = first; i < _buttons.size(); ++i)
    widest = std::max(widest, _buttons[i]->min_size().x);
  for (std::size_t i = first; i < _buttons.size(); ++i)
    _buttons[i]->set_min_size({widest, _buttons[i]->custom_min_size().y});
}

void ResultsScreen::setup(const RaceResult& res, const RaceSetup& race, bool is_record) {
  // Every path below adds at least one button, so a filled list means the screen is already built.
  if (!_buttons.empty()) return;
  set_theme(&_kit.theme());
  // The clamp keeps the index inside the four titles: 5 stars count as 3.
  int stars = std::clamp(res.stars, 0, 3);
  const Title& title = TITLES[stars];
  _title = title.text;
  _record_shown = is_record;

  // The screen itself takes every press no button takes: a tap skips the count, and nothing
  // reaches the race beneath.
  set_mouse_filter(eng::MouseFilter::Stop);
  auto* dim = add_widget(std::make_unique<eng::ColorRect>(eng::Color{0.03f, 0.05f, 0.15f, 0.62f}));
  dim->set_full_rect();
  dim->set_mouse_filter(eng::MouseFilter::Ignore);
  auto* centre = add_widget(std::make_unique<eng::CenterBox>());
  centre->set_full_rect();
  // Pass, here and on the panel, lets a press beside the buttons reach the screen, where it skips
  // the count.
  centre->set_mouse_filter(eng::MouseFilter::Pass);
  auto* panel = centre->add_widget(UiKit::panel());
  panel->set_mouse_filter(eng::MouseFilter::Pass);
  auto* cols = panel->add_widget(UiKit::hbox(36));

  // Left: who played and how well.
  auto* left = cols->add_widget(UiKit::vbox(10));
  _left = left;
  left->set_min_size({400, 0});
  left->set_alignment(eng::Align::Center);
  auto* t =
      left->add_widget(kit().label(_title, 50, title.yellow ? UiKit::YELLOW : UiKit::WHITE, 11));
  t->set_h_flags(eng::Align::Center);
  auto* cards = left->add_widget(UiKit::hbox(18));
  cards->set_h_flags(eng::Align::Center);
  cards->add_widget(kit().portrait_card("tavro", 112, true));
  cards->add_widget(kit().portrait_card("rerer", 112, true));
  auto* names = left->add_widget(kit().label(race.pilot_name() + "  &  " + race.deliver_name(), 22,
                                             eng::Color{1, 1, 1, 0.85f}, 0, false));
  names->set_h_flags(eng::Align::Center);
  _stars = left->add_widget(std::make_unique<Stars>(stars, 30.0f));
  _stars->set_h_flags(eng::Align::Center);
  _score = res.score;
  // Laid out at the whole score's width, so the count up never moves what is around it.
  _score_label = left->add_widget(kit().label(Hud::fmt_int(res.score), 76, UiKit::WHITE, 14));
  _score_label->set_h_flags(eng::Align::Center);
  _score_label->set_min_size(_score_label->min_size());
  if (is_record) {
    // Beside "O NATAL ATRASOU..." a cheer would read as mockery: a run without a star is only
    // told it was the best so far.
    auto* rec =
        stars > 0
            ? left->add_widget(kit().label(RECORD, 30, eng::Color::hex("86efac"), 8))
            : left->add_widget(kit().label(BEST_SO_FAR, 22, eng::Color{1, 1, 1, 0.8f}, 0, false));
    rec->set_h_flags(eng::Align::Center);
  }

  // Right: the route, the numbers, the next step.
  auto* right = cols->add_widget(UiKit::vbox(12));
  right->set_min_size({470, 0});
  right->set_h_flags(eng::Align::Fill, true);
  const auto route = static_cast<std::size_t>(race.route());
  right->add_widget(kit().label(eng::utf8::upper(Route::DEFS[route].name), 34, UiKit::YELLOW, 8));
  // On a phone held sideways the numbers stand two pairs a row: the panel is wide and short.
  const bool tight = UiKit::short_screen(*this);
  // Eight pairs make sixteen cells: four lines at four columns, eight lines at two.
  auto* grid = right->add_widget(std::make_unique<eng::Grid>(tight ? 4 : 2, 24, tight ? 2 : 4));
  for (const auto& [name, value] : stat_rows(res)) {
    auto* n = grid->add_widget(kit().label(name, 22, eng::Color{1, 1, 1, 0.62f}, 0, false));
    n->set_h_flags(eng::Align::Fill, true);
    grid->add_widget(kit().label(value, 24, UiKit::WHITE, 6));
  }
  if (auto line = highlight(res.stats)) {
    auto* h = right->add_widget(kit().text(*line, 20, eng::Color::hex("fde68a")));
    h->set_wrap(true);
    h->set_h_flags(eng::Align::Fill, true);
  }
  _offline_shown = !race.server_seed();
  if (_offline_shown) {
    auto* off = right->add_widget(kit().text(OFFLINE_NOTE, 18, eng::Color{1, 1, 1, 0.7f}));
    off->set_wrap(true);
    off->set_h_flags(eng::Align::Fill, true);
  }
  auto* row1 = right->add_widget(UiKit::hbox(12));
  if (race.online()) {
    _btn(*row1, "VOLTAR PRA SALA", UiKit::GREEN, RaceAction::Lobby);
    _btn(*row1, "SAIR", UiKit::RED, RaceAction::Menu);
    _even_row(0);
  } else {
    _btn(*row1, "DE NOVO", UiKit::GREEN, RaceAction::Again);
    _btn(*row1, "TROCAR PAPÉIS", UiKit::BLUE, RaceAction::Swap);
    _even_row(0);
    auto* row2 = right->add_widget(UiKit::hbox(12));
    // Index of the second row's first button, taken before any is added, so the first row's widths
    // stay as they are. Without a next route, "MENU" stands alone in the row.
    std::size_t second = _buttons.size();
    if (race.has_next_route()) _btn(*row2, "PRÓXIMA ROTA", UiKit::YELLOW, RaceAction::Next);
    _btn(*row2, "MENU", UiKit::NAVY2, RaceAction::Menu);
    _even_row(second);
  }
  // The device that ran the race holds its record; the guest's mirror has none to show. Under
  // the score it asks no height of its own: the right column is the taller one.
  if (race.mode() != RaceMode::Guest) {
    auto* again = left->add_widget(UiKit::hbox(12));
    again->set_h_flags(eng::Align::Center);
    _again_row = again;
    _btn(*again, "REVER CORRIDA", UiKit::BLUE, RaceAction::Watch);
  }

  set_alpha(0.0f);
  tween().fade_to(*this, 1.0f, FADE_SECS).ease(eng::Trans::Linear);
  // Comes last because the count writes to the score label and the stars built above.
  _start_count(_stars->filled());
}

}  // namespace tavro
