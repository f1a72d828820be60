/*
 * Stands between a running race and the widgets that show it. attach() comes first: it puts the
 * HUD, and for a watched race the watch bar, on the layer, and until then the other calls do
 * nothing or return empty values, except show_ranked(), which remembers its run. The pause
 * overlay, lesson coach and results are added to that layer when first needed. Input travels the
 * other way: the widgets' signals are passed on as this class's own, with the pause, lesson and
 * results choices all ending in `chosen`.
 */
#include "ui/race_screen.h"

#include <memory>

#include "engine/layer.h"
#include "engine/ui/utf8.h"
#include "ui/hud.h"
#include "ui/lesson_coach.h"
#include "ui/pause_overlay.h"
#include "ui/results_screen.h"
#include "ui/watch_bar.h"

namespace tavro {

RaceScreen::RaceScreen(Services services, eng::Gui* gui) : _svc(services), _gui(gui) {}

RaceScreen::~RaceScreen() = default;

void RaceScreen::attach(eng::Layer& layer, const RaceSim& sim, const RaceSetup& setup) {
  // A second attach is ignored, so the first layer and sim stay in use.
  if (_hud) return;
  _layer = &layer;
  _hud = layer.add<Hud>(_svc);
  // The HUD keeps a pointer to the sim, not a copy, so the sim must outlive the HUD's use of it.
  _hud->sim = &sim;
  _hud->sfx = _svc.sfx;
  _hud->pilot_enabled = pilots_here(setup.mode());
  _hud->deliver_enabled = delivers_here(setup.mode());
  _hud->pilot_label = eng::utf8::upper(setup.pilot_name()) + " · PILOTO";
  _hud->deliver_label = eng::utf8::upper(setup.deliver_name()) + " · ENTREGADOR";
  _hud->watching = setup.mode() == RaceMode::Watch;
  if (_hud->watching) {
    _watch = static_cast<WatchBar*>(layer.add_child(std::make_unique<WatchBar>(_svc)));
    _watch->pressed.connect(_tracker, [this](WatchControl c) { watch_pressed.emit(c); });
  }
  if (_gui) _hud->listen(*_gui);
  _hud->throw_released.connect(_tracker, [this](eng::Vec2 v) { throw_released.emit(v); });
  _hud->pause_pressed.connect(_tracker, [this] { pause_pressed.emit(); });
}

RaceControls RaceScreen::controls() const {
  if (!_hud) return {};
  return {_hud->pilot_vec, _hud->aim_active, _hud->aim_vec};
}

void RaceScreen::steer(eng::Vec2 v) {
  if (_hud) _hud->pilot_vec = v;
}

void RaceScreen::hold_aim(bool on, eng::Vec2 v) {
  if (!_hud) return;
  _hud->aim_active = on;
  _hud->aim_vec = v;
}

void RaceScreen::show_center(const std::string& big, const std::string& small,
                             const eng::Color& col) {
  if (_hud) _hud->show_center(big, small, col);
}

void RaceScreen::set_waiting(const std::string& text) {
  if (_hud) _hud->waiting = text;
}

void RaceScreen::set_aim_by_pad(bool pad) {
  if (_hud) _hud->aim_by_pad = pad;
}

void RaceScreen::set_notice(const std::string& text) {
  if (_hud) _hud->notice = text;
}

void RaceScreen::release_touches() {
  if (_hud) _hud->reset_touches();
}

void RaceScreen::show_pause(bool online) {
  if (_pause || !_layer) return;
  _pause =
      static_cast<PauseOverlay*>(_layer->add_child(std::make_unique<PauseOverlay>(online, _svc)));
  _pause->action.connect(_tracker, [this](RaceAction a) { chosen.emit(a); });
  // A hidden HUD also makes covered() return nothing while the overlay is up.
  if (_hud) _hud->set_visible(false);
}

void RaceScreen::hide_pause() {
  if (_pause) {
    // Freed later rather than at once, since the call may come from a handler of the overlay's own
    // `action`. The pointer is cleared now, so show_pause() can open a new one straight away.
    _pause->queue_free();
    _pause = nullptr;
  }
  // With the results already up, closing the overlay must not bring the HUD back under them.
  if (_hud && !_results) _hud->set_visible(true);
}

void RaceScreen::show_watch(bool paused, int speed, bool over) {
  if (_watch) _watch->show(paused, speed, over);
  // Pause wins over speed: paused at 2 reads "PAUSADO". This is the same field set_notice()
  // writes, so the later call wins.
  if (_hud) _hud->notice = paused ? "PAUSADO" : speed == 2 ? "ASSISTINDO · 2x" : "ASSISTINDO";
}

void RaceScreen::show_watch_failed() {
  if (_watch) _watch->show_leave_only();
  if (_hud) _hud->notice.clear();
}

void RaceScreen::show_lesson(const LessonCue& cue) {
  if (!_layer) return;
  // One coach serves all cues: the first creates and connects it, later ones just change what it
  // shows.
  if (!_coach) {
    _coach = static_cast<LessonCoach*>(_layer->add_child(std::make_unique<LessonCoach>(_svc)));
    _coach->leave.connect(_tracker, [this] { chosen.emit(RaceAction::Menu); });
  }
  _coach->show(cue);
}

// The run may come before or after the results. It is stored for show_results() to hand over, and
// given at once to results already on screen.
void RaceScreen::show_ranked(int run) {
  _ranked = run;
  if (_results) _results->set_ranked(run);
}

std::vector<eng::Rect> RaceScreen::covered() const {
  if (!_hud || !_hud->visible_in_tree()) return {};
  std::vector<eng::Rect> out = _hud->covered();
  if (_watch) out.push_back(_watch->covered());
  if (_coach) out.push_back(_coach->covered());
  return out;
}

void RaceScreen::show_results(const RaceResult& res, const RaceSetup& setup, bool is_record) {
  if (_results || !_layer) return;
  if (_hud) _hud->set_visible(false);
  // In the scene first, so it lays itself out for the window it shows in.
  _results = static_cast<ResultsScreen*>(_layer->add_child(std::make_unique<ResultsScreen>(_svc)));
  _results->setup(res, setup, is_record);
  _results->action.connect(_tracker, [this](RaceAction a) { chosen.emit(a); });
  _results->share.connect(_tracker, [this](int run) { share.emit(run); });
  _results->set_ranked(_ranked);
}

}  // namespace tavro
