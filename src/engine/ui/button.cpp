/*
 * Turns pointer events into presses and draws the look that matches. pointer_input tracks one
 * pointer from down to up, state() derives the look from that and the widget's flags, and _sync
 * loads the text block with the current text, font and colours before it is measured or drawn.
 */
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/canvas.h"

namespace eng {

Button::Button(std::string text) : _text(std::move(text)) {
  _styles[NORMAL] = StyleBox(Color{0.3f, 0.35f, 0.45f, 1}, 6).set_margins(12, 6, 12, 6);
  _styles[HOVERED] = StyleBox(Color{0.36f, 0.42f, 0.54f, 1}, 6).set_margins(12, 6, 12, 6);
  _styles[PRESSED] = StyleBox(Color{0.22f, 0.26f, 0.34f, 1}, 6).set_margins(12, 6, 12, 6);
  _styles[DISABLED] = StyleBox(Color{0.3f, 0.32f, 0.36f, 1}, 6).set_margins(12, 6, 12, 6);
  _styles[FOCUSED] = StyleBox(colors::TRANSPARENT);
  _colors.fill(colors::WHITE);
  _colors[DISABLED] = Color{1, 1, 1, 0.5f};
}

void Button::set_text(std::string t) {
  _text = std::move(t);
  queue_redraw();
}

void Button::set_style(State s, const StyleBox& box) {
  _styles[s] = box;
  queue_redraw();
}

void Button::set_text_color(State s, const Color& c) {
  _colors[s] = c;
  queue_redraw();
}

void Button::set_font(FontFace f) {
  _font = f;
  queue_redraw();
}

void Button::set_font_size(float size) {
  _font_size = size;
  queue_redraw();
}

void Button::set_outline(float width, const Color& c) {
  _outline = std::max(0.0f, width), _outline_color = c;
  queue_redraw();
}

// The order decides which look wins: a disabled button stays so even under a preview. Focus is not
// derived here, as draw lays it over the chosen look.
Button::State Button::state() const {
  if (disabled()) return DISABLED;
  if (_preview) return *_preview;
  if (held()) return PRESSED;
  if (hovered()) return HOVERED;
  return NORMAL;
}

bool Button::pointer_input(const UiPointer& e) {
  using K = PointerEvent::Kind;
  switch (e.kind) {
    case K::Down:
      if (!e.inside || _down) return false;
      // The id ties the press to this pointer; until it ends, a second finger's down is refused
      // and its up is ignored.
      _down = _inside = true, _pointer = e.id;
      queue_redraw();
      return true;
    case K::Motion:
      if (_down && e.id == _pointer && e.inside != _inside) _inside = e.inside, queue_redraw();
      return _down;
    case K::Up: {
      if (!_down || e.id != _pointer) return false;
      bool fire = e.inside;
      // The press is cleared before the signal goes out, so handlers find the button already
      // released. e.inside is saved first and decides whether it fires.
      _down = _inside = false;
      queue_redraw();
      if (fire) pressed.emit();
      return true;
    }
    case K::Wheel:
      return false;
  }
  return false;
}

bool Button::activate() {
  pressed.emit();
  return true;
}

// Drops the press without emitting, so an up that arrives later finds _down false and fires
// nothing.
void Button::pointer_cancelled() {
  if (!_down) return;
  _down = _inside = false;
  queue_redraw();
}

void Button::hover_changed() {
  queue_redraw();
}

// Runs on each measure and draw instead of in the setters, so changes of theme, state or scale are
// picked up too. _block is mutable so that const measuring can refresh it.
void Button::_sync() const {
  const Theme& th = theme();
  LabelSettings ls;
  ls.font = _font;
  ls.size = _font_size;
  ls.color = _colors[state()];
  // A dimmed text shows no outline (a dark rim round a faded letter only blurs it); its width
  // stays, so the button keeps its size.
  ls.outline = _outline;
  ls.outline_color = state() == DISABLED ? colors::TRANSPARENT : _outline_color;
  ls.min_points = th.min_control_text_points;
  _block.set_text(_text);
  _block.set_font(th.font_or_default(_font));
  _block.set_style(TextBlock::style_of(ls, th, points_per_unit()));
}

float Button::text_size() const {
  _sync();
  return _block.style().size;
}

Vec2 Button::content_min_size() const {
  _sync();
  Vec2 text = _block.size();
  Vec2 m{0, 0};
  // Takes the largest box in each direction over the four basic looks, so a change of look does
  // not resize the button: 24x10 and 20x16 give 24x16 before the text is added. FOCUSED is left
  // out, as it is drawn on top and holds no text.
  for (int s = NORMAL; s < FOCUSED; ++s) {
    Vec2 bm = _styles[s].min_size();
    m = {std::max(m.x, bm.x), std::max(m.y, bm.y)};
  }
  return m + text;
}

void Button::draw(Canvas& c) {
  _sync();
  const StyleBox& box = _styles[state()];
  box.draw(c, local_rect());
  _block.draw(c, scene(), box.content_rect(local_rect()), Align::Center, Align::Center);
  if (has_focus()) {
    _styles[FOCUSED].draw(c, local_rect());
    draw_focus_ring(c);
  }
}

}  // namespace eng
