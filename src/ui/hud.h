#pragma once
// The race's head-up display and its touch controller. It covers the whole screen on the race's
// interface layer and shows the score, the combo, the timer, the gifts and a two-line centre
// message, and draws, every frame, the top band, the pause button, the gift icon, the route's
// progress bar, the line between the two players' halves, their role chips, the floating joystick,
// the aim arrow, the first-seconds hints and the waiting overlay (under its labels).
//
// Touches become the two roles' controls: a press in the pilot's zone (the left half, or the whole
// screen when only the pilot plays here) places a floating joystick whose vector the race reads
// every step; a press in the deliverer's zone starts an aim drag, and its release, once at least
// AIM_MIN long, is a `throw_released`. A press on or near the pause button is only a
// `pause_pressed`. The HUD itself takes no part in the widgets' pointer handling: it hears the
// pointer from the gui only after the widgets (`Gui::beneath`), and a press one of them took
// never steers. A hidden HUD draws nothing and
// ignores every touch.
//
// Watching a race played before, it shows the same numbers and both names but takes no touch.
//
// `fmt_int` is the game's integer formatter: 1234567 reads "1.234.567".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/signal.h"
#include "engine/text/text_layout.h"
#include "engine/tween.h"
#include "engine/ui/label.h"
#include "engine/ui/widget.h"
#include "rules/race_sim.h"
#include "ui/ui_kit.h"

namespace eng {
class Gui;
}

namespace tavro {

class Sfx;

class Hud : public eng::Widget {
 public:
  static constexpr float JOY_R = 92.0f;
  static constexpr float AIM_MIN = 26.0f;
  static constexpr double HINT_SECS = 9.0;
  static constexpr float DEAD = 0.12f;
  // The score's tick when it grows: how much larger it starts and how long it takes to settle.
  static constexpr float TICK_SCALE = 1.3f;
  static constexpr double TICK_SECS = 0.25;
  // The joystick's hint; its two arrows are drawn on either side.
  static constexpr const char* HINT_PILOT = "freia   ·   acelera";
  static constexpr const char* HINT_AIM = "arraste para mirar · solte para lançar";
  static constexpr const char* HINT_AIM_PAD = "analógico direito mira · gatilho lança";
  // The hints' text size: about 16 pixels in the smallest desktop window, and never under a
  // reading size on a phone.
  static constexpr float HINT_SIZE = 24.0f;
  // The pause button's side and the role chips' text size, where a unit is a point or more.
  static constexpr float PAUSE_SIDE = 64.0f;
  static constexpr float CHIP_SIZE = 20.0f;

  explicit Hud(Services services = {});
  const UiKit& kit() const { return _kit; }

  // The game's integer formatter: groups of three digits separated by ".".
  static std::string fmt_int(long long n);

  // --- set by the race before the HUD enters the scene ------------------------------------
  bool pilot_enabled = true;
  bool deliver_enabled = true;
  std::string pilot_label = "TAVRO · PILOTO";
  std::string deliver_label = "RERER · ENTREGADOR";
  const RaceSim* sim = nullptr;
  Sfx* sfx = nullptr;
  // A watched race: both names, no pause button, and no touch steers or throws.
  bool watching = false;
  // When not empty, shown over a dimmed screen (an absent online partner).
  std::string waiting;
  // When not empty, a small sign under the top bar (a slow link).
  std::string notice;
  // The deliverer here aims with a controller's stick rather than a drag.
  bool aim_by_pad = false;
  // The deliverer's hint as it reads now.
  const char* aim_hint() const { return aim_by_pad ? HINT_AIM_PAD : HINT_AIM; }

  // --- control outputs (the autoplay driver writes them too) ------------------------------
  eng::Vec2 pilot_vec;
  bool aim_active = false;
  eng::Vec2 aim_vec;

  // --- notices -----------------------------------------------------------------------------
  eng::Signal<eng::Vec2> throw_released;
  eng::Signal<> pause_pressed;

  // --- operations --------------------------------------------------------------------------
  void show_center(const std::string& big, const std::string& small = "",
                   const eng::Color& col = eng::Color::hex("ffd84a"));
  const std::string& center_text() const { return _center->text(); }
  const std::string& sub_text() const { return _sub->text(); }
  // Forgets both touches and zeroes the controls, without a notice.
  void reset_touches();
  // Follows the pointer events (touches and the left mouse button as touch 0) that the widgets'
  // gui passes on once its widgets have had them.
  void listen(eng::Gui& gui);

  // Raw touch input in screen (layer) units; `listen` feeds these, tests call them directly.
  // A press returns whether the HUD used it.
  bool touch_press(int index, eng::Vec2 screen_pos);
  void touch_drag(int index, eng::Vec2 screen_pos);
  void touch_release(int index);
  // One pointer event after the widgets: a press a widget took is skipped.
  void pointer_event(const eng::PointerEvent& e, bool taken);

  // --- read-outs -----------------------------------------------------------------------------
  bool zone_pilot(eng::Vec2 p) const;
  bool zone_deliver(eng::Vec2 p) const;
  eng::Rect pause_rect() const { return _pause_rect; }
  int joy_index() const { return _joy_idx; }
  int aim_index() const { return _aim_idx; }
  eng::Vec2 joy_center() const { return _joy_center; }
  double hint_time() const { return _hint_t; }
  const eng::Label& score_label() const { return *_score; }
  const eng::Label& combo_label() const { return *_combo; }
  const eng::Label& timer_label() const { return *_timer; }
  const eng::Label& gifts_label() const { return *_gifts; }
  float center_pop() const { return _pop; }
  // How large the score is drawn now: above 1 for a moment after it grew.
  float score_tick() const { return _score->scale().x; }
  // What the HUD draws by itself (the top band's pause button, bar and gift icon, the role chips,
  // the resting joystick, the hints and the slow-link sign), in its own units: what a message
  // laid over the race must leave clear, with the size of the words drawn there and whether it
  // is a control. Its labels are widgets and not listed.
  struct Part {
    eng::Rect rect;
    float text_size = 0.0f;  // units; 0: no words
    bool control = false;
  };
  std::vector<Part> parts() const;
  // The size, in units, the chips' words and the hints are drawn at now.
  float chip_size() const { return _chip_fs; }
  float hint_size() const { return _hint_fs; }
  // The progress bar's geometry for a HUD of width w: left end and length.
  static std::pair<float, float> bar_span(float w);
  // What the HUD draws over the race, in view units: the pause button, the numbers, the gift
  // icon, the progress bar, the role chips and the notice (the see-through band, the joystick and
  // the passing hints left out).
  std::vector<eng::Rect> covered() const;

  void update(double dt) override;
  void layout() override;

 protected:
  void draw(eng::Canvas& c) override;

 private:
  UiKit _kit;
  static float _dead(float v);
  eng::Vec2 _to_local(eng::Vec2 screen) const;
  void _place_center();
  void _draw_bar(eng::Canvas& c, float t) const;
  void _draw_joystick(eng::Canvas& c, float h, float b) const;
  void _draw_aim(eng::Canvas& c, float w, float h, float b) const;
  // One of the pilot hint's arrows, its tip at `tip`, pointing right (dir 1) or left (-1).
  void _hint_arrow(eng::Canvas& c, eng::Vec2 tip, float dir) const;
  void _chip(eng::Canvas& c, eng::Vec2 p, const std::string& text, eng::Color col,
             bool right) const;
  eng::TextStyle _chip_style() const;
  eng::Rect _chip_rect(eng::Vec2 p, const std::string& text, bool right) const;
  // Where the two role chips and the slow-link sign start (their rectangles: _chip_rect).
  eng::Vec2 _pilot_chip_at() const;
  eng::Vec2 _deliver_chip_at() const;
  eng::Vec2 _notice_at() const;
  eng::Vec2 _joy_rest() const;
  // The gift icon (left of the right margin `right`) and the progress bar with its flag, for a
  // HUD of width w and top margin t.
  static eng::Rect gift_icon_rect(float right, float t);
  static eng::Rect bar_rect(float w, float t);
  float _text_c(eng::Canvas& c, eng::Vec2 at, const std::string& text, float fs,
                const eng::Color& col) const;

  eng::Label* _score = nullptr;
  eng::Label* _combo = nullptr;
  eng::Label* _timer = nullptr;
  eng::Label* _gifts = nullptr;
  eng::Label* _center = nullptr;
  eng::Label* _sub = nullptr;
  eng::TweenHandle _pop_tw;
  float _pop = 1.0f;
  eng::Vec2 _center_base;

  int _joy_idx = -1;
  eng::Vec2 _joy_center;
  eng::Vec2 _joy_pos;
  int _aim_idx = -1;
  eng::Vec2 _aim_start;
  eng::Vec2 _aim_pos;
  double _hint_t = HINT_SECS;
  int _last_sec = -1;
  long long _score_seen = 0;
  eng::TweenHandle _tick_tw;
  UiKit::Margins _m;
  eng::Rect _pause_rect;
  // Sizes of this frame, in units: raised on a small screen to what a finger and an eye need.
  float _pause_side = PAUSE_SIDE;
  float _chip_fs = CHIP_SIZE;
  float _hint_fs = HINT_SIZE;
};

}  // namespace tavro
