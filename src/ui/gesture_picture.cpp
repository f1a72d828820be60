#include "ui/gesture_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/canvas.h"
#include "engine/scene.h"
#include "engine/style_box.h"
#include "engine/text/font.h"
#include "engine/text/text_layout.h"
#include "look/pal.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

using eng::Color;
using V = eng::Vec2;

const Color LINE{1, 1, 1, 0.9f};
const Color FAINT{1, 1, 1, 0.35f};
const Color SKIN = Color::hex("f6c7a1");
const Color SKIN_DARK = Color::hex("c98c62");
const Color NAIL = Color::hex("fde3d0");
const Color KEY = Color::hex("eef2ff");
const Color KEY_SIDE = Color::hex("9aa8d6");

// A filled arrow from `from` to `to`: a shaft of width w and a head.
void arrow(eng::Canvas& c, V from, V to, const Color& col, float w = 5.0f) {
  const V d = to - from;
  const float len = d.length();
  if (len < 1) return;
  const V n = d / len;
  const V p{-n.y, n.x};
  const float head = std::min(14.0f, len * 0.6f);
  c.line(from, to - n * (head * 0.8f), col, w);
  const V tri[3] = {to, to - n * head + p * (head * 0.6f), to - n * head - p * (head * 0.6f)};
  c.polygon(tri, col);
}

// A fingertip pressing at `tip`, the finger coming in from below and to the right.
void finger(eng::Canvas& c, V tip) {
  const V dir = V{0.45f, 1.0f}.normalized();
  const V side{-dir.y, dir.x};
  const float r = 10.5f;
  const std::array<V, 4> body = {tip + side * r, tip + side * r + dir * 46.0f,
                                 tip - side * r + dir * 46.0f, tip - side * r};
  c.polygon(body, SKIN);
  c.circle(tip, r, SKIN);
  c.polyline(std::array<V, 2>{tip + side * r, tip + side * r + dir * 46.0f}, SKIN_DARK, 2.0f);
  c.polyline(std::array<V, 2>{tip - side * r, tip - side * r + dir * 46.0f}, SKIN_DARK, 2.0f);
  c.arc(tip, r, 0.0f, eng::TAU, 0, SKIN_DARK, 2.0f);
  // Cover the arc's half that lies inside the finger.
  c.circle(tip + dir * 3.0f, r - 1.2f, SKIN);
  c.circle(tip + dir * 5.0f, 5.5f, NAIL);
}

// A chimney's target ring, as the world marks a waiting one.
void ring(eng::Canvas& c, V at, const Color& col) {
  c.arc(at, 13.0f, 0.0f, eng::TAU, 0, col, 4.0f);
  c.circle(at, 4.0f, col);
}

// A dotted curve from a to b, bowing up by `bow`.
void dotted(eng::Canvas& c, V a, V b, float bow, const Color& col) {
  for (int i = 1; i < 10; ++i) {
    const float t = float(i) / 10.0f;
    const V p = a + (b - a) * t + V{0, -bow * 4.0f * t * (1 - t)};
    c.circle(p, 2.2f, col);
  }
}

}  // namespace

GesturePicture::Kind GesturePicture::kind_for(LessonStep step) {
  switch (step) {
    case LessonStep::Start:
    case LessonStep::Steer:
      return Kind::Steer;
    case LessonStep::Deliver:
    case LessonStep::Smoke:
    case LessonStep::Goblin:
      return Kind::Throw;
    case LessonStep::Finish:
      return Kind::Finish;
    case LessonStep::Done:
      return Kind::Done;
  }
  return Kind::None;
}

GesturePicture::GesturePicture(LessonStep step, Gesture gesture, eng::FontFace font)
    : _kind(kind_for(step)), _gesture(gesture), _font(std::move(font)) {
  set_mouse_filter(eng::MouseFilter::Ignore);
  set_min_size({DESIGN_W, DESIGN_H});
}

void GesturePicture::_letter(eng::Canvas& c, V centre, const char* text, float size,
                             const Color& col) const {
  if (!_font || !scene()) return;
  eng::TextStyle st;
  st.size = size;
  st.origin = eng::TextOrigin::BASELINE;
  st.raster_scale = scene()->pixel_scale() * std::max(1.0f, _k);
  const float w = eng::measure_text(*_font.font, text, st).width;
  st.color = {col.r, col.g, col.b, col.a};
  c.text(scene()->text_atlas(), *_font.font, text, centre + V{-w * 0.5f, size * 0.36f}, st);
}

void GesturePicture::draw(eng::Canvas& c) {
  if (size().x <= 0 || size().y <= 0 || _kind == Kind::None) return;
  const float k = std::min(size().x / DESIGN_W, size().y / DESIGN_H);
  _k = k;
  const V offset = (size() - V{DESIGN_W, DESIGN_H} * k) * 0.5f;
  c.set_transform(offset, 0.0f, {k, k});
  switch (_kind) {
    case Kind::Steer:
    case Kind::Throw: {
      const bool throwing = _kind == Kind::Throw;
      if (_gesture == Gesture::Touch)
        _phone(c, throwing);
      else if (_gesture == Gesture::Pad)
        _pad(c, throwing);
      else if (throwing)
        _mouse(c);
      else
        _keys(c);
      break;
    }
    case Kind::Finish:
      _flag(c);
      break;
    case Kind::Done:
      c.reset_transform();
      for (int i = 0; i < 3; ++i)
        Pal::draw_star(c, offset + V{32.0f + 48.0f * float(i), i == 1 ? 52.0f : 70.0f} * k,
                       22.0f * k, UiKit::YELLOW, UiKit::INK);
      break;
    case Kind::None:
      break;
  }
  c.reset_transform();
}

void GesturePicture::_phone(eng::Canvas& c, bool right_half) const {
  // A phone held sideways: its screen split down the middle, the half in use lit.
  const eng::Rect body{4, 18, 152, 96};
  c.style_box(body, UiKit::box(Color::hex("0b1330"), 16, 4, Color{1, 1, 1, 0.75f}));
  const eng::Rect lit = right_half ? eng::Rect{82, 26, 66, 80} : eng::Rect{12, 26, 66, 80};
  c.style_box(lit, UiKit::box(Color{1, 1, 1, 0.14f}, 8));
  for (float y = 28; y < 104; y += 12) c.line({80, y}, {80, y + 6}, FAINT, 2.0f);
  if (!right_half) {
    // The floating stick under the finger, and which ways it goes.
    const V at{45, 66};
    c.arc(at, 22.0f, 0.0f, eng::TAU, 0, FAINT, 3.0f);
    arrow(c, at + V{0, -20}, at + V{0, -38}, UiKit::YELLOW, 4.0f);
    arrow(c, at + V{0, 20}, at + V{0, 38}, UiKit::YELLOW, 4.0f);
    finger(c, at);
  } else {
    // Pressed low on the right, dragged up to the chimney's ring, let go there.
    const V from{98, 94}, to{134, 42};
    ring(c, to, UiKit::YELLOW);
    dotted(c, from, to - V{4, -8}, 10.0f, LINE);
    c.circle(from, 6.0f, FAINT);
    finger(c, from + (to - from) * 0.35f);
  }
}

void GesturePicture::_keys(eng::Canvas& c) const {
  // The arrow keys up and down, and W over S beside them.
  auto cap = [&](eng::Rect r) {
    c.style_box({r.x, r.y + 5, r.w, r.h}, UiKit::box(KEY_SIDE, 9));
    c.style_box(r, UiKit::box(KEY, 9));
  };
  const eng::Rect up{22, 14, 46, 46}, down{22, 70, 46, 46}, w{92, 14, 46, 46}, s{92, 70, 46, 46};
  for (const eng::Rect& r : {up, down, w, s}) cap(r);
  const V uc = up.center(), dc = down.center();
  const V tri_up[3] = {uc + V{0, -11}, uc + V{11, 8}, uc + V{-11, 8}};
  const V tri_down[3] = {dc + V{0, 11}, dc + V{-11, -8}, dc + V{11, -8}};
  c.polygon(tri_up, UiKit::INK);
  c.polygon(tri_down, UiKit::INK);
  _letter(c, w.center(), "W", 26, UiKit::INK);
  _letter(c, s.center(), "S", 26, UiKit::INK);
}

void GesturePicture::_mouse(eng::Canvas& c) const {
  // A mouse with its left button held, dragging up to the chimney's ring.
  const eng::Rect body{16, 40, 52, 76};
  c.style_box(body, UiKit::box(KEY, 26, 3, KEY_SIDE));
  c.style_box({19, 43, 22, 32}, UiKit::box(UiKit::YELLOW, 14));
  c.line({42, 42}, {42, 76}, KEY_SIDE, 3.0f);
  c.line({18, 76}, {66, 76}, KEY_SIDE, 3.0f);
  const V from{84, 104}, to{138, 34};
  ring(c, to, UiKit::YELLOW);
  dotted(c, from, to - V{6, -10}, 12.0f, LINE);
  arrow(c, to + V{-22, 30}, to + V{-10, 14}, LINE, 4.0f);
}

void GesturePicture::_pad(eng::Canvas& c, bool right) const {
  // A controller from above: its body with two grips, both sticks, four buttons; the stick in
  // use lit, and for a throw the right trigger too.
  const Color body = Color::hex("d8def5"), edge = Color::hex("8a96c4");
  if (right) {
    c.style_box({104, 16, 40, 18}, UiKit::box(UiKit::YELLOW, 8, 3, edge));
    _letter(c, {124, 26}, "RT", 14, UiKit::INK);
  }
  c.style_box({12, 36, 136, 58}, UiKit::box(body, 28, 3, edge));
  c.circle({34, 96}, 22.0f, edge);
  c.circle({126, 96}, 22.0f, edge);
  c.circle({34, 94}, 20.0f, body);
  c.circle({126, 94}, 20.0f, body);
  c.style_box({14, 38, 132, 54}, UiKit::box(body, 26));
  const V left_stick{46, 62}, right_stick{104, 80};
  for (const V at : {left_stick, right_stick}) {
    const bool lit = (at == right_stick) == right;
    c.circle(at, 13.0f, edge);
    c.circle(at, 10.0f, lit ? UiKit::YELLOW : Color::hex("5a668f"));
  }
  for (const V b : {V{116, 52}, V{128, 62}, V{116, 72}, V{104, 62}}) c.circle(b, 4.5f, edge);
  if (right) {
    arrow(c, right_stick + V{8, -8}, right_stick + V{22, -24}, UiKit::YELLOW, 4.0f);
  } else {
    arrow(c, left_stick + V{0, -14}, left_stick + V{0, -34}, UiKit::YELLOW, 4.0f);
    arrow(c, left_stick + V{0, 14}, left_stick + V{0, 30}, UiKit::YELLOW, 4.0f);
  }
}

void GesturePicture::_flag(eng::Canvas& c) const {
  // The finish line's flag on its pole, squares of white and ink.
  c.line({44, 14}, {44, 122}, LINE, 5.0f);
  c.circle({44, 14}, 5.0f, UiKit::YELLOW);
  const float x0 = 47, y0 = 20, sq = 17;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 5; ++col)
      c.rect({x0 + sq * float(col), y0 + sq * float(row), sq, sq},
             (row + col) % 2 ? UiKit::INK : KEY);
  c.rect_outline({x0, y0, sq * 5, sq * 3}, LINE, 2.0f);
}

}  // namespace tavro
