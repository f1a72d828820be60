/*
 * Shows a string through one text block that serves both measuring and drawing. Setters mostly
 * store values and queue a redraw; _sync then copies text, font, style and widths into the block.
 * Each method that reads the block calls _sync first, so a changed theme or size is picked up
 * without a setter being called.
 */
#include "engine/ui/label.h"

namespace eng {

Label::Label(std::string text) : Label(std::move(text), LabelSettings{}) {
  // Until settings or a font colour are given, the fill follows the theme's label colour.
  _own_color = false;
}

Label::Label(std::string text, const LabelSettings& settings)
    : _text(std::move(text)), _settings(settings) {
  set_mouse_filter(MouseFilter::Ignore);
}

void Label::set_text(std::string t) {
  if (t == _text) return;
  _text = std::move(t);
  queue_redraw();
}

void Label::set_settings(const LabelSettings& s) {
  _settings = s;
  _own_color = true;
  queue_redraw();
}

void Label::set_font_color(const Color& c) {
  _settings.color = c;
  _own_color = true;
  queue_redraw();
}

// Leaves _own_color alone, so the fill can still follow the theme.
void Label::set_outline_color(const Color& c) {
  _settings.outline_color = c;
  queue_redraw();
}

void Label::set_text_align(Align h, Align v) {
  _h = h, _v = v;
  queue_redraw();
}

void Label::set_wrap(bool on) {
  _wrap = on;
  queue_redraw();
}

void Label::set_clip_text(bool on) {
  _clip_text = on;
  // The clip is a copy of the current rectangle, which is why resized() has to renew it.
  set_clip(on ? std::optional<Rect>(local_rect()) : std::nullopt);
  queue_redraw();
}

void Label::resized() {
  if (_clip_text) set_clip(local_rect());
  queue_redraw();
}

void Label::_sync() const {
  const Theme& th = theme();
  _block.set_text(_text);
  _block.set_font(th.font_or_default(_settings.font));
  // Works on a copy so the theme's colour never overwrites the stored settings.
  LabelSettings s = _settings;
  if (!_own_color) s.color = th.label_color;
  _block.set_style(TextBlock::style_of(s, th, points_per_unit()));
  // Not laid out yet (no width): measured unwrapped, so the first frame is not one letter wide.
  _block.set_wrap_width(_wrap && size().x > 0 ? size().x : 0.0f);
  // Wrapping wins when both modes are on.
  _block.set_fit_width(_clip_text && !_wrap ? size().x : 0.0f);
}

float Label::text_size() const {
  _sync();
  return _block.style().size;
}

const std::string& Label::shown_lines() {
  _sync();
  return _block.lines();
}

int Label::line_count() {
  _sync();
  return _block.metrics().lines;
}

Vec2 Label::content_min_size() const {
  _sync();
  Vec2 s = _block.size();
  // Reporting no width lets a container make the label narrower than its text; the height still
  // comes from the block as laid out at the present width.
  if (_wrap || _clip_text) s.x = 0;
  return s;
}

void Label::draw(Canvas& c) {
  _sync();
  _block.draw(c, scene(), local_rect(), _h, _v);
}

}  // namespace eng
