/*
 * Shows a race's state over the play field and turns touches into steering and throws. Each frame
 * update() copies the sim's score, combo, time and gifts into child labels, while draw() paints
 * the bar, chips, joystick and aim straight on the canvas. Fingers arrive in pointer_event(),
 * which passes them on as a press, drag or release; pilot_vec holds the steering and
 * throw_released fires when a long enough aim is let go. layout() has to run first, since draw(),
 * covered() and parts() build on the margins and sizes it sets.
 */
#include "ui/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/canvas.h"
#include "engine/scene.h"
#include "engine/text/font.h"
#include "engine/text/text_layout.h"
#include "engine/ui/gui.h"
#include "game/score_text.h"
#include "look/pal.h"
#include "rules/route.h"
#include "services/sfx.h"

namespace tavro {

namespace {

using eng::Color;
using V = eng::Vec2;

const Color RED_TEXT = Color::hex("ff6b6b");
const Color HINT_INK{0.04f, 0.07f, 0.2f, 0.8f};
const Color DIM{0.03f, 0.05f, 0.15f, 0.55f};

// The labels ignore the pointer, so a press on the score or the big text can still start the
// joystick or an aim.
std::unique_ptr<eng::Label> hud_label(const UiKit& kit, const char* text, int size, Color col,
                                      int outline) {
  auto l = kit.label(text, size, col, outline);
  l->set_mouse_filter(eng::MouseFilter::Ignore);
  return l;
}

void triangle(eng::Canvas& c, V a, V b, V d, const Color& col) {
  V pts[3] = {a, b, d};
  c.polygon(pts, col);
}

}  // namespace

Hud::Hud(Services services) : _kit(services) {
  set_theme(&_kit.theme());
  set_mouse_filter(eng::MouseFilter::Ignore);
  set_full_rect();
  set_updating(true);
  _score = add_widget(hud_label(_kit, "0", 34, UiKit::WHITE, 9));
  _combo = add_widget(hud_label(_kit, "", 24, Color::hex("7dd3fc"), 8));
  _timer = add_widget(hud_label(_kit, "3:00", 46, UiKit::WHITE, 10));
  _timer->set_text_align(eng::Align::Center);
  _gifts = add_widget(hud_label(_kit, "10", 34, UiKit::WHITE, 9));
  _center = add_widget(hud_label(_kit, "", 96, UiKit::YELLOW, 16));
  _center->set_text_align(eng::Align::Center, eng::Align::Center);
  _sub = add_widget(hud_label(_kit, "", 28, UiKit::WHITE, 9));
  _sub->set_text_align(eng::Align::Center);
  _sub->set_wrap(true);
}

std::string Hud::fmt_int(long long n) {
  return tavro::fmt_int(n);
}

void Hud::show_center(const std::string& big, const std::string& small, const Color& col) {
  _center->set_text(big);
  _center->set_font_color(col);
  _sub->set_text(small);
  _sub->set_font_color(UiKit::WHITE);
  _pop_tw.kill();
  _pop = 1.0f;
  if (!big.empty()) {
    _pop = 1.5f;
    eng::Tween& tw =
        tween().from_to<float>([this](float s) { _pop = s, _place_center(); }, 1.5f, 1.0f, 0.25);
    tw.ease(eng::Trans::Back, eng::Ease::Out);
    _pop_tw = tw.handle();
  }
  _place_center();
}

// Drops both fingers without emitting throw_released, so a half-made aim is not thrown.
// touch_release does nothing while the HUD is hidden; a finger lifted then stays recorded, and
// this clears it.
void Hud::reset_touches() {
  _joy_idx = -1;
  _aim_idx = -1;
  pilot_vec = {};
  aim_active = false;
  aim_vec = {};
}

void Hud::listen(eng::Gui& gui) {
  gui.beneath.connect(tracker(),
                      [this](const eng::PointerEvent& e, bool taken) { pointer_event(e, taken); });
}

void Hud::pointer_event(const eng::PointerEvent& e, bool taken) {
  if (e.touch < 0 || e.button != 1) return;
  using K = eng::PointerEvent::Kind;
  switch (e.kind) {
    case K::Down:
      // A press that a button or panel over the HUD took is theirs alone.
      if (taken) return;
      touch_press(e.touch, e.pos);
      break;
    // `taken` matters for Down only: a finger that began on the HUD is followed to its release
    // even when it slides over a button.
    case K::Motion:
      if (e.pressed) touch_drag(e.touch, e.pos);
      break;
    case K::Up:
      touch_release(e.touch);
      break;
    case K::Wheel:
      break;
  }
}

V Hud::_to_local(V screen) const {
  return to_local(screen);
}

// With both roles on this screen the left half steers and the right half throws, the exact middle
// going to the throw; a single role gets the whole screen. The two zones never overlap.
bool Hud::zone_pilot(V p) const {
  if (!pilot_enabled) return false;
  if (!deliver_enabled) return true;
  return p.x < size().x * 0.5f;
}

bool Hud::zone_deliver(V p) const {
  if (!deliver_enabled) return false;
  if (!pilot_enabled) return true;
  return p.x >= size().x * 0.5f;
}

// True when the HUD used the press. The pause button is tested first because it would otherwise
// start the joystick or an aim beneath it; its hit area reaches 16 units past the drawn one. Each
// role keeps the first finger it gets: another in the same zone does nothing while that one is
// held.
bool Hud::touch_press(int index, V screen_pos) {
  if (!visible_in_tree() || !scene() || watching) return false;
  V p = _to_local(screen_pos);
  if (_pause_rect.grown(16).contains(p)) {
    pause_pressed.emit();
    if (sfx) sfx->play(SoundEffect::Click);
    return true;
  }
  if (_joy_idx < 0 && zone_pilot(p)) {
    _joy_idx = index;
    _joy_center = _joy_pos = p;
    pilot_vec = {};
    return true;
  }
  if (_aim_idx < 0 && zone_deliver(p)) {
    _aim_idx = index;
    _aim_start = _aim_pos = p;
    aim_active = false;
    aim_vec = {};
    return true;
  }
  return false;
}

void Hud::touch_release(int index) {
  if (!visible_in_tree()) return;
  if (index == _joy_idx) {
    _joy_idx = -1;
    pilot_vec = {};
  } else if (index == _aim_idx) {
    _aim_idx = -1;
    // The aim is copied and cleared before the signal, so a listener finds the HUD at rest and
    // gets the vector as its argument.
    V v = aim_vec;
    bool fire = aim_active;
    aim_active = false;
    aim_vec = {};
    if (fire) throw_released.emit(v);
  }
}

void Hud::touch_drag(int index, V screen_pos) {
  if (!visible_in_tree()) return;
  V p = _to_local(screen_pos);
  if (index == _joy_idx) {
    _joy_pos = p;
    V d = p - _joy_center;
    // Past the rim the centre is pulled along until the finger is JOY_R away, so a finger that has
    // overshot steers back as soon as it turns. Were the radius 100, a finger 130 to the right
    // would move the centre 30 to the right and give v = (1, 0).
    if (d.length() > JOY_R) {
      _joy_center = p - d.normalized() * JOY_R;
      d = p - _joy_center;
    }
    V v = d / JOY_R;
    pilot_vec = {_dead(v.x), _dead(v.y)};
  } else if (index == _aim_idx) {
    _aim_pos = p;
    aim_vec = p - _aim_start;
    // Judged anew at each move, so dragging back towards the start calls the throw off.
    aim_active = aim_vec.length() >= AIM_MIN;
  }
}

// Below DEAD the axis reads 0, and the rest is stretched to 0..1 so that the value grows with no
// jump at the edge. Were DEAD 0.2, an input of 0.6 would give 0.4 / 0.8 = 0.5, and -0.6 would give
// -0.5.
float Hud::_dead(float v) {
  float a = std::fabs(v);
  if (a < DEAD) return 0.0f;
  return std::copysign(std::min(1.0f, (a - DEAD) / (1.0f - DEAD)), v);
}

// Left edge and width of the centred progress bar: a HUD 1000 wide gives {330, 340}, and from
// about 1235 up the width stays at 420.
std::pair<float, float> Hud::bar_span(float w) {
  float bw = std::min(420.0f, w * 0.34f);
  return {w * 0.5f - bw * 0.5f, bw};
}

void Hud::update(double dt) {
  _hint_t -= dt;
  if (sim) {
    _score->set_text(fmt_int(sim->score));
    // A score that grew ticks: it swells in yellow and settles back.
    if (sim->score > _score_seen) {
      _tick_tw.kill();
      _score->set_scale(TICK_SCALE);
      _score->set_font_color(UiKit::YELLOW);
      _tick_tw = tween()
                     .scale_to(*_score, {1, 1}, TICK_SECS)
                     .ease(eng::Trans::Back, eng::Ease::Out)
                     .call([this] { _score->set_font_color(UiKit::WHITE); })
                     .handle();
    }
    // Taken over even when the score fell, so a new race starting at 0 ticks from its first
    // points.
    _score_seen = sim->score;
    char buf[48];
    if (sim->combo >= 2) {
      std::snprintf(buf, sizeof buf, "COMBO x%d", sim->combo);
      _combo->set_text(buf);
    } else {
      _combo->set_text("");
    }
    double tl = sim->time_left();
    // Rounded up, so 0:00 appears only when no time is left: 0.3 s shows as 0:01 and 59.2 s as
    // 1:00.
    int sec = static_cast<int>(std::ceil(tl));
    std::snprintf(buf, sizeof buf, "%d:%02d", sec / 60, sec % 60);
    _timer->set_text(buf);
    _timer->set_font_color(tl <= 20.0 ? RED_TEXT : UiKit::WHITE);
    // Comparing with _last_sec plays the sound once for each second shown, from 10 down to 1, and
    // not on every frame.
    if (sec != _last_sec && sec > 0 && sec <= 10 && !sim->over && sfx) sfx->play(SoundEffect::Tick);
    _last_sec = sec;
    _gifts->set_text(std::to_string(sim->gifts));
    _gifts->set_font_color(sim->gifts <= 2 ? RED_TEXT : UiKit::WHITE);
  }
  queue_redraw();
}

void Hud::layout() {
  V sz = size();
  _m = UiKit::safe_margins(*this);
  // On a phone a unit is less than a point: the pause button stays a finger wide and the words
  // drawn here readable, the rest of the band keeps its units.
  const float ppu = points_per_unit();
  _pause_side = eng::Theme::at_least(PAUSE_SIDE, UiKit::TOUCH_POINTS, ppu);
  _chip_fs = eng::Theme::at_least(CHIP_SIZE, UiKit::TEXT_POINTS, ppu);
  _hint_fs = eng::Theme::at_least(HINT_SIZE, UiKit::BODY_POINTS, ppu);
  // draw(), covered(), parts() and the chip positions repeat these margins of 24 and 12; they have
  // to change together.
  float l = 24 + _m.l, r = 24 + _m.r, t = 12 + _m.t;
  const float beside = l + _pause_side + 16;
  _pause_rect = {l, t, _pause_side, _pause_side};
  _score->set_rect({{beside, t + 4}, _score->min_size()});
  _combo->set_rect({{beside + 2, t + 46}, _combo->min_size()});
  _timer->set_rect({sz.x * 0.5f - 120, t - 4, 240, 60});
  _gifts->set_rect({{sz.x - r - 110, t + 4}, _gifts->min_size()});
  _center->set_rect({0, sz.y * 0.5f - 160, sz.x, 160});
  // Kept aside because _place_center() overwrites the label's position: starting from that would
  // add the shift again on each tween step.
  _center_base = _center->position();
  // Low enough to keep clear of the sled, which stands about the middle of the screen.
  _sub->set_rect({sz.x * 0.15f, sz.y * 0.5f + 70, sz.x * 0.7f, 120});
  _place_center();
}

void Hud::_place_center() {
  // The big text pops about its own middle.
  V mid = _center->size() * 0.5f;
  // The label grows from its top left corner, so it is moved back by half the growth. At _pop 1.5
  // the 160 high label becomes 240 high and moves up 40, and its middle stays put.
  _center->set_scale(_pop);
  _center->set_position(_center_base + mid * (1.0f - _pop));
}

// Draws text centred on `at` and returns its width without the outline, by which _draw_joystick
// places its arrows; 0 without a font or scene. The baseline lies 0.35 of the size below at.y,
// 12.6 units at size 36, to centre the letters in height.
float Hud::_text_c(eng::Canvas& c, V at, const std::string& text, float fs,
                   const Color& col) const {
  eng::FontFace face = kit().title_font();
  if (!face || !scene()) return 0;
  eng::TextStyle st;
  st.size = fs;
  st.origin = eng::TextOrigin::BASELINE;
  st.raster_scale = scene()->pixel_scale();
  float tw = eng::measure_text(*face.font, text, st).width;
  V pos{at.x - tw * 0.5f, at.y + fs * 0.35f};
  eng::TextStyle outline = st;
  outline.color = {HINT_INK.r, HINT_INK.g, HINT_INK.b, HINT_INK.a};
  outline.outline = 4;  // 8 wide: 4 either side of the glyph edge
  outline.outline_color = outline.color;
  c.text(scene()->text_atlas(), *face.font, text, pos, outline);
  st.color = {col.r, col.g, col.b, col.a};
  c.text(scene()->text_atlas(), *face.font, text, pos, st);
  return tw;
}

eng::TextStyle Hud::_chip_style() const {
  eng::TextStyle st;
  st.size = _chip_fs;
  st.origin = eng::TextOrigin::BASELINE;
  st.raster_scale = scene() ? scene()->pixel_scale() : 1.0f;
  return st;
}

// `p` is the top left corner, or the top right one when `right` is set. At a text size of 20 the
// chip is 28 wider than its words and 36 high. _chip() draws with this same rect, so covered() and
// parts() report the chip as painted.
eng::Rect Hud::_chip_rect(V p, const std::string& text, bool right) const {
  eng::FontFace face = kit().title_font();
  const float tw = face ? eng::measure_text(*face.font, text, _chip_style()).width : 0.0f;
  const float pad = 1.4f * _chip_fs, high = 1.8f * _chip_fs;
  if (right) p.x -= tw + pad;
  return {p, {tw + pad, high}};
}

// The 1.8 is the chip's height from _chip_rect, which puts its lower edge 16 units above the
// bottom margin; change both together.
V Hud::_pilot_chip_at() const {
  return {24 + _m.l + 8, size().y - 16 - 1.8f * _chip_fs - _m.b};
}

V Hud::_deliver_chip_at() const {
  return {size().x - 24 - _m.r - 8, size().y - 16 - 1.8f * _chip_fs - _m.b};
}

V Hud::_notice_at() const {
  return {24 + _m.l, 12 + _m.t + _pause_side + 32};
}

// 6.2 text sizes is half the width parts() allows for the hint. At a hint size of 18 the 150 wins
// over 117.6; at 30 the words need 192.
V Hud::_joy_rest() const {
  // Far enough from the edge for its hint's words and arrows.
  return {24 + _m.l + std::max(150.0f, 6.2f * _hint_fs + 6), size().y - 190 - _m.b};
}

void Hud::_chip(eng::Canvas& c, V p, const std::string& text, Color col, bool right) const {
  eng::FontFace face = kit().title_font();
  if (!face || !scene()) return;
  const eng::Rect r = _chip_rect(p, text, right);
  c.style_box(r, UiKit::box(col.alpha_mul(0.85f), 18));
  eng::TextStyle st = _chip_style();
  st.color = {1, 1, 1, 1};
  c.text(scene()->text_atlas(), *face.font, text, r.pos() + V{0.7f, 1.3f} * _chip_fs, st);
}

// The rects are gathered in the HUD's own units and turned by the global transform at the end,
// unlike those of parts(), which stay in HUD units.
std::vector<eng::Rect> Hud::covered() const {
  const V sz = size();
  const float w = sz.x;
  const float r = 24 + _m.r, t = 12 + _m.t;
  // A watched race has no pause button; otherwise it comes first.
  std::vector<eng::Rect> out;
  if (!watching) out.push_back(_pause_rect);
  out.insert(out.end(), {_score->rect(), _timer->rect(), _gifts->rect(), gift_icon_rect(w - r, t)});
  if (!_combo->text().empty()) out.push_back(_combo->rect());
  if (sim) out.push_back(bar_rect(w, t));
  if (pilot_enabled || watching) out.push_back(_chip_rect(_pilot_chip_at(), pilot_label, false));
  if (deliver_enabled || watching)
    out.push_back(_chip_rect(_deliver_chip_at(), deliver_label, true));
  if (!notice.empty()) out.push_back(_chip_rect(_notice_at(), notice, false));
  const eng::Affine to_view = global_transform();
  for (eng::Rect& rect : out) rect = to_view.apply(rect);
  return out;
}

// The gift is drawn around (right - 134, t + 34), and the box starts 20 left of and 26 above that
// point. Its centre is therefore at t + 29.5, and draw() adds 4.5 to get back to the drawing's
// origin.
eng::Rect Hud::gift_icon_rect(float right, float t) {
  return {right - 134 - 20, t + 34 - 26, 40, 43};
}

// Holds all that _draw_bar paints: 10 to the left for the sled's dot at the start, 28 to the right
// for the flag, which ends 24 past the bar, 20 up for its pole and 12 down for the dot.
eng::Rect Hud::bar_rect(float w, float t) {
  auto [bx, bw] = bar_span(w);
  const float by = t + 72;
  return {bx - 10, by - 20, bw + 10 + 28, 32};
}

void Hud::draw(eng::Canvas& c) {
  if (!visible_in_tree()) return;
  V sz = size();
  float w = sz.x, h = sz.y;
  float r = 24 + _m.r, t = 12 + _m.t, b = _m.b;

  // Top band, fading downwards.
  Color band{0.05f, 0.09f, 0.25f, 0.42f};
  c.rect({0, 0, w, t + std::max(100.0f, _pause_side + 36)}, band, band, band.with_alpha(0),
         band.with_alpha(0));

  // Pause button (a watched race has its own controls).
  if (!watching) {
    const V pc = _pause_rect.center();
    const float rad = 0.5f * _pause_side, k = _pause_side / PAUSE_SIDE;
    c.circle(pc + V{0, 4 * k}, rad, {0, 0, 0, 0.25f});
    c.circle(pc, rad, {1, 1, 1, 0.92f});
    c.rect({pc.x - 11 * k, pc.y - 12 * k, 8 * k, 24 * k}, UiKit::NAVY);
    c.rect({pc.x + 3 * k, pc.y - 12 * k, 8 * k, 24 * k}, UiKit::NAVY);
  }

  Pal::draw_gift(c, gift_icon_rect(w - r, t).center() + V{0, 4.5f}, 1.45f, Color::hex("e8384f"));

  if (sim) _draw_bar(c, t);

  if (pilot_enabled && deliver_enabled) {
    for (float y = t + 110; y < h - 20; y += 34)
      c.line({w * 0.5f, y}, {w * 0.5f, y + 18}, {1, 1, 1, 0.35f}, 3);
  }
  if (pilot_enabled || watching)
    _chip(c, _pilot_chip_at(), pilot_label, Color::hex("e8384f"), false);
  if (deliver_enabled || watching)
    _chip(c, _deliver_chip_at(), deliver_label, Color::hex("2fb36b"), true);
  if (pilot_enabled) _draw_joystick(c, h, b);
  if (deliver_enabled) _draw_aim(c, w, h, b);

  if (!notice.empty()) _chip(c, _notice_at(), notice, Color::hex("e07b00"), false);

  if (!waiting.empty()) {
    c.rect({0, 0, w, h}, DIM);
    _text_c(c, {w * 0.5f, h * 0.5f}, waiting, 36, UiKit::WHITE);
  }
}

void Hud::_draw_bar(eng::Canvas& c, float t) const {
  const Route& route = sim->route();
  auto [bx, bw] = bar_span(size().x);
  float by = t + 72;
  c.line({bx, by}, {bx + bw, by}, {0, 0, 0, 0.35f}, 10);
  c.line({bx, by}, {bx + bw, by}, {1, 1, 1, 0.55f}, 6);
  // At least 1, so a route no longer than START_X does not divide by zero.
  double span = std::max(1.0, route.length - Route::START_X);
  for (const House& hs : route.houses) {
    float k = static_cast<float>(std::clamp((hs.x - Route::START_X) / span, 0.0, 1.0));
    Color col = UiKit::WHITE;
    // The order of the tests matters: a delivered house stays green after the sled has passed, and
    // a star is yellow only until it is missed. A house at 1000 turns red once the sled is beyond
    // 1200.
    if (sim->delivered.count(hs.id))
      col = Color::hex("4ade80");
    else if (hs.x < sim->pos.x - 200.0)
      col = {1, 0.4f, 0.4f, 0.8f};
    else if (hs.kind == HouseKind::Star)
      col = UiKit::YELLOW;
    c.circle({bx + bw * k, by}, 4, col, 8);  // eight sides stray a third of a pixel at this size
  }
  V sp{bx + bw * static_cast<float>(sim->progress()), by};
  c.circle(sp, 10, UiKit::INK);
  c.circle(sp, 7.5f, Color::hex("e8384f"));
  float fx = bx + bw + 10;
  c.line({fx, by + 8}, {fx, by - 18}, UiKit::WHITE, 3);
  c.rect({fx, by - 18, 14, 10}, UiKit::WHITE);
  c.rect({fx, by - 18, 7, 5}, UiKit::INK);
  c.rect({fx + 7, by - 13, 7, 5}, UiKit::INK);
}

void Hud::_draw_joystick(eng::Canvas& c, float, float) const {
  bool held = _joy_idx >= 0;
  V ctr = held ? _joy_center : _joy_rest();
  float a = held ? 1.0f : 0.55f;
  // The ring covers the pad's edge, which so needs no soft one of its own; the shadow around it
  // is so faint (a tenth at rest) that a hard edge changes its pixels by a few levels only.
  c.set_fringe(0);
  c.circle(ctr, JOY_R + 6, {0, 0, 0, 0.18f * a});
  c.circle(ctr, JOY_R, {1, 1, 1, 0.16f * a});
  c.set_fringe(1);
  c.arc(ctr, JOY_R, 0, eng::TAU, 0, {1, 1, 1, 0.55f * a}, 3);
  const V dirs[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  for (V d : dirs) {
    V tip = ctr + d * (JOY_R - 14);
    V perp{-d.y, d.x};
    triangle(c, tip, tip - d * 14 + perp * 9, tip - d * 14 - perp * 9, {1, 1, 1, 0.6f * a});
  }
  // Under a finger the knob shows the raw position, without the dead zone; at rest it follows
  // pilot_vec, so steering set from elsewhere moves it too.
  V kp =
      held ? ctr + (_joy_pos - _joy_center).limited(JOY_R) : ctr + pilot_vec.limited(1.0f) * JOY_R;
  c.set_fringe(0);  // as faint as the pad's shadow, and mostly under the knob
  c.circle(kp + V{0, 4}, 40, {0, 0, 0, 0.25f * a});
  c.set_fringe(1);
  c.circle(kp, 40, {1, 1, 1, 0.9f * a});
  c.circle(kp, 30, Color::hex("e8384f").with_alpha(a));
  if (_hint_t > 0 && !held) {
    // The title font has no arrow glyphs: the hint's arrows are drawn beside its words, white
    // with the words' dark outline, their shafts as thick as the letters' strokes.
    V at = ctr + V{0, -(JOY_R + 22)};
    float tw = _text_c(c, at, HINT_PILOT, _hint_fs, {1, 1, 1, 0.9f});
    const float k = _hint_fs / 18.0f;  // the arrows were drawn to words 18 high
    // `s` is -1 for the left arrow and 1 for the right. At a hint size of 18 the tip lies 33 units
    // beyond the words and the arrow is 20 long, which leaves a gap of 13.
    for (float s : {-1.0f, 1.0f}) _hint_arrow(c, {at.x + s * (tw * 0.5f + 33 * k), at.y + k}, s);
  }
}

void Hud::_hint_arrow(eng::Canvas& c, V tip, float dir) const {
  const float k = _hint_fs / 18.0f;
  const float LEN = 20 * k, HEAD = 8.5f * k, HALF_HEAD = 7 * k, HALF_SHAFT = 1.6f * k;
  const V pts[7] = {tip,
                    tip + V{-dir * HEAD, -HALF_HEAD},
                    tip + V{-dir * HEAD, -HALF_SHAFT},
                    tip + V{-dir * LEN, -HALF_SHAFT},
                    tip + V{-dir * LEN, HALF_SHAFT},
                    tip + V{-dir * HEAD, HALF_SHAFT},
                    tip + V{-dir * HEAD, HALF_HEAD}};
  c.polyline(pts, HINT_INK, 8, true);  // 4 either side of the edge, as the words' outline
  c.polygon(pts, {1, 1, 1, 0.9f});
}

void Hud::_draw_aim(eng::Canvas& c, float w, float h, float b) const {
  if (_aim_idx >= 0) {
    // White on a dark rim, like the hints' words: pale ice and snow would swallow white alone.
    const Color rim = HINT_INK.alpha_mul(0.55f);
    c.circle(_aim_start, 17, rim);
    c.circle(_aim_start, 14, {1, 1, 1, 0.7f});
    V d = _aim_pos - _aim_start;
    // A drag this short has no steady direction to point the arrow in, and one of zero length has
    // none at all.
    if (d.length() > 4) {
      Color col{1, 1, 1, aim_active ? 0.9f : 0.45f};
      V n = d.normalized();
      V perp{-n.y, n.x};
      V tip = _aim_pos + n * 16;
      V base = _aim_pos - n * 6;
      c.line(_aim_start, _aim_pos, rim.alpha_mul(aim_active ? 1.0f : 0.6f), 10);
      triangle(c, tip + n * 4, base - n * 3 + perp * 16, base - n * 3 - perp * 16,
               rim.alpha_mul(aim_active ? 1.0f : 0.6f));
      c.line(_aim_start, _aim_pos, col, 5);
      triangle(c, tip, base + perp * 12, base - perp * 12, col);
    }
  } else if (_hint_t > 0 && sim && sim->gifts > 0) {
    // The middle of the throwing zone. parts() centres its hint rect on the same point, so the two
    // have to agree.
    V at{pilot_enabled ? w * 0.75f : w * 0.5f, h - 150 - b};
    _text_c(c, at, aim_hint(), _hint_fs, {1, 1, 1, 0.92f});
  }
}

// Each rect goes with the size of the words in it, 0 where there are none. A joystick or aim under
// a finger is left out, as are hints whose time has run out.
std::vector<Hud::Part> Hud::parts() const {
  const V sz = size();
  const float r = 24 + _m.r, t = 12 + _m.t, b = _m.b;
  std::vector<Part> out{{gift_icon_rect(sz.x - r, t)}};
  if (!watching) out.insert(out.begin(), Part{_pause_rect, 0.0f, true});
  if (sim) out.push_back({bar_rect(sz.x, t)});
  if (pilot_enabled) out.push_back({_chip_rect(_pilot_chip_at(), pilot_label, false), _chip_fs});
  if (deliver_enabled)
    out.push_back({_chip_rect(_deliver_chip_at(), deliver_label, true), _chip_fs});
  if (!notice.empty()) out.push_back({_chip_rect(_notice_at(), notice, false), _chip_fs});
  // The resting joystick with its hint above it, and the aim hint while it shows.
  if (pilot_enabled && _joy_idx < 0) {
    const V ctr = _joy_rest();
    const bool hint = _hint_t > 0;
    const float top = hint ? JOY_R + 22 + _hint_fs : JOY_R + 6;
    const float half = hint ? std::max(JOY_R + 6, 6.2f * _hint_fs) : JOY_R + 6;
    out.push_back({{ctr.x - half, ctr.y - top, 2 * half, top + JOY_R + 6}, hint ? _hint_fs : 0});
  }
  if (deliver_enabled && _aim_idx < 0 && _hint_t > 0 && sim && sim->gifts > 0)
    out.push_back({{(pilot_enabled ? sz.x * 0.75f : sz.x * 0.5f) - 11 * _hint_fs,
                    sz.y - 150 - b - _hint_fs, 22 * _hint_fs, 2 * _hint_fs},
                   _hint_fs});
  return out;
}

}  // namespace tavro
