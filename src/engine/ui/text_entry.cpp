/*
 * Edits one string with a caret counted in characters, which utf8::offset turns into a byte
 * position before an insert or erase. Changes to the text end in _changed, which restarts the
 * blink, asks for a redraw and emits text_changed. Measuring and drawing go through _sync, which
 * copies the text, the placeholder and the theme's settings into two text blocks. Gaining focus
 * switches updates on, and update runs the caret's blink until focus is lost.
 */
#include "engine/ui/text_entry.h"

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "engine/ui/utf8.h"

namespace eng {

namespace {
constexpr double BLINK = 0.55;  // seconds the caret stays shown, then hidden
constexpr float CARET_W = 2.5f;
}  // namespace

TextEntry::TextEntry() = default;

int TextEntry::length() const {
  return int(utf8::length(_text));
}

void TextEntry::set_text(const std::string& t) {
  std::string clean = utf8::clean(t);
  if (_max > 0 && utf8::length(clean) > std::size_t(_max))
    clean.resize(utf8::offset(clean, std::size_t(_max)));
  // The caret goes to the end even when the text turns out unchanged and no signal follows.
  _caret = int(utf8::length(clean));
  if (clean == _text) return;
  _text = std::move(clean);
  _changed();
}

void TextEntry::set_max_length(int n) {
  _max = std::max(0, n);
  if (_max > 0 && length() > _max) {
    _text.resize(utf8::offset(_text, std::size_t(_max)));
    // Pulled back before _changed emits, so a handler finds the caret inside the shortened text.
    _caret = std::min(_caret, _max);
    _changed();
  }
}

void TextEntry::set_placeholder(std::string p) {
  _placeholder = std::move(p);
  queue_redraw();
}

void TextEntry::set_text_align(Align h) {
  _align = h;
  queue_redraw();
}

void TextEntry::set_caret(int index) {
  _caret = std::clamp(index, 0, length());
  _blink = 0;
  queue_redraw();
}

void TextEntry::_changed() {
  _blink = 0;
  queue_redraw();
  text_changed.emit(_text);
}

void TextEntry::text_input(const std::string& utf8_in) {
  std::string add = utf8::clean(utf8_in);
  if (add.empty()) return;
  if (_max > 0) {
    int room = _max - length();
    if (room <= 0) return;
    // Input beyond the room left loses its end: with _max at 10 and 8 characters present, an input
    // of 5 adds its first 2.
    if (utf8::length(add) > std::size_t(room)) add.resize(utf8::offset(add, std::size_t(room)));
  }
  std::size_t at = utf8::offset(_text, std::size_t(_caret));
  _text.insert(at, add);
  _caret += int(utf8::length(add));
  _changed();
}

bool TextEntry::key_input(const KeyEvent& e) {
  if (!e.down) return false;
  const int n = length();
  switch (e.key) {
    case SDLK_BACKSPACE:
      if (_caret > 0) {
        // a and b bracket one whole character, which may be several bytes: with the caret at 2 in
        // "aé", a is 1 and b is 3, so two bytes go.
        std::size_t a = utf8::offset(_text, std::size_t(_caret - 1));
        std::size_t b = utf8::offset(_text, std::size_t(_caret));
        _text.erase(a, b - a);
        --_caret;
        _changed();
      }
      return true;
    case SDLK_DELETE:
      if (_caret < n) {
        std::size_t a = utf8::offset(_text, std::size_t(_caret));
        std::size_t b = utf8::offset(_text, std::size_t(_caret + 1));
        _text.erase(a, b - a);
        _changed();
      }
      return true;
    case SDLK_LEFT:
      set_caret(_caret - 1);
      return true;
    case SDLK_RIGHT:
      set_caret(_caret + 1);
      return true;
    case SDLK_HOME:
      set_caret(0);
      return true;
    case SDLK_END:
      set_caret(n);
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      submitted.emit(_text);
      return true;
    default:
      return false;
  }
}

bool TextEntry::pointer_input(const UiPointer& e) {
  // A release counts as handled though nothing is done with it; motion and wheel events are left
  // to others.
  if (e.kind != PointerEvent::Kind::Down) return e.kind == PointerEvent::Kind::Up;
  if (!e.inside) return false;
  // The caret goes to the gap between characters nearest to the press.
  int best = 0;
  float best_d = 1e30f;
  // Runs to n inclusive, as n characters have n + 1 gaps; on a tie the earlier gap wins. _caret
  // must not move until the loop ends, because caret_x depends on it when the text is too long for
  // the box.
  for (int i = 0, n = length(); i <= n; ++i) {
    float d = std::fabs(caret_x(i) - e.pos.x);
    if (d < best_d) best_d = d, best = i;
  }
  set_caret(best);
  return true;
}

void TextEntry::update(double dt) {
  if (!has_focus()) return;
  // A redraw is asked for when the phase flips: _blink going from 0.5 to 0.6 passes 0.55 and hides
  // the caret.
  bool shown = std::fmod(_blink, 2 * BLINK) < BLINK;
  _blink += dt;
  if (shown != (std::fmod(_blink, 2 * BLINK) < BLINK)) queue_redraw();
}

void TextEntry::resized() {
  // Text too long for the box never spills over its edges.
  set_clip(local_rect());
  queue_redraw();
}

void TextEntry::focus_changed() {
  _blink = 0;
  set_updating(has_focus());
  queue_redraw();
}

// Run before anything is measured or drawn. The blocks ignore values they already hold, so
// repeated calls do not measure the text again.
void TextEntry::_sync() const {
  const Theme& th = theme();
  LabelSettings ls;
  ls.size = th.entry.font_size;
  ls.color = th.entry.font_color;
  ls.min_points = th.min_control_text_points;
  const float ppu = points_per_unit();
  _block.set_text(_text);
  _block.set_font(th.default_font);
  _block.set_style(TextBlock::style_of(ls, th, ppu));
  ls.color = th.entry.placeholder_color;
  _hint.set_text(_placeholder);
  _hint.set_font(th.default_font);
  _hint.set_style(TextBlock::style_of(ls, th, ppu));
}

float TextEntry::_prefix_width(int index) {
  _sync();
  if (!_block.font() || index <= 0) return 0.0f;
  TextStyle st = _block.style();
  // The same weight TextBlock measures and draws with, so the caret lines up with the glyphs.
  st.weight = _block.font().weight;
  std::size_t end = utf8::offset(_text, std::size_t(std::min(index, length())));
  return measure_text(*_block.font().font, std::string_view(_text).substr(0, end), st).width;
}

float TextEntry::_text_left() {
  _sync();
  const Theme& th = theme();
  Rect content = (has_focus() ? th.entry.focused : th.entry.normal).content_rect(local_rect());
  // For text wider than the content, a caret prefix of 130 in a content 100 wide starts the text
  // 32.5 left of content.x. The caret then sits at 97.5, its own width inside the right edge.
  float w = _block.size().x;
  // Too long to show whole: the text slides left so the caret stays in view.
  if (w > content.w) return content.x - std::max(0.0f, _prefix_width(_caret) - content.w + CARET_W);
  float k = _align == Align::Center ? 0.5f : _align == Align::End ? 1.0f : 0.0f;
  return content.x + (content.w - w) * k;
}

float TextEntry::caret_x(int index) {
  return _text_left() + _prefix_width(index);
}

float TextEntry::text_size() const {
  _sync();
  return _block.style().size;
}

Vec2 TextEntry::content_min_size() const {
  _sync();
  const Theme& th = theme();
  Vec2 m = th.entry.normal.min_size();
  // Both boxes count, so gaining or losing focus does not change the size asked for.
  Vec2 f = th.entry.focused.min_size();
  float line = _block.metrics().height;
  return {std::max(m.x, f.x) + 8.0f, std::max(m.y, f.y) + line};
}

void TextEntry::draw(Canvas& c) {
  _sync();
  const Theme& th = theme();
  const StyleBox& box = has_focus() ? th.entry.focused : th.entry.normal;
  box.draw(c, local_rect());
  Rect content = box.content_rect(local_rect());
  float left = _text_left();
  float line_h = _block.metrics().height;
  float top = content.y + (content.h - line_h) * 0.5f;
  // The placeholder stays while the entry has focus, until there is text.
  if (_text.empty()) {
    _hint.draw(c, scene(), content, _align, Align::Center);
  } else {
    _block.draw(c, scene(), {left, content.y, _block.size().x, content.h}, Align::Begin,
                Align::Center);
  }
  if (has_focus() && std::fmod(_blink, 2 * BLINK) < BLINK) {
    float x = caret_x(_caret);
    c.rect({std::round(x - CARET_W * 0.5f), top + 2, CARET_W, std::max(0.0f, line_h - 4)},
           th.entry.caret_color);
  }
}

}  // namespace eng
