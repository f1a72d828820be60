/*
 * Keeps a string together with its wrapped or shortened lines and their measurements. Setters mark
 * the block dirty when a change can alter the shape of the text; lines(), metrics(), size() and
 * draw() call _refresh first, which redoes the work if needed. Drawing aligns the cached lines in
 * a rectangle and lays them out on the scene's text atlas. style_of turns label settings and a
 * theme into the style the block takes.
 */
#include "engine/ui/text_block.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/canvas.h"
#include "engine/scene.h"
#include "engine/text_atlas.h"
#include "engine/ui/utf8.h"

namespace eng {

namespace {
float width_of(Font& font, std::string_view s, const TextStyle& st) {
  return measure_text(font, s, st).width;
}

// Length in bytes of the UTF-8 sequence starting with `lead`.
std::size_t utf8_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

TextColor tc(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}
}  // namespace

void TextBlock::set_text(std::string_view t) {
  if (t == _text) return;
  _text = std::string(t);
  _dirty = true;
}

void TextBlock::set_font(FontFace f) {
  if (f == _font) return;
  _font = f;
  _dirty = true;
}

void TextBlock::set_style(const TextStyle& s) {
  const TextStyle& o = _style;
  bool same = s.size == o.size && s.weight == o.weight && s.outline == o.outline &&
              s.color.r == o.color.r && s.color.g == o.color.g && s.color.b == o.color.b &&
              s.color.a == o.color.a && s.outline_color.r == o.outline_color.r &&
              s.outline_color.g == o.outline_color.g && s.outline_color.b == o.outline_color.b &&
              s.outline_color.a == o.outline_color.a && s.shadow_color.a == o.shadow_color.a &&
              s.shadow_color.r == o.shadow_color.r && s.shadow_color.g == o.shadow_color.g &&
              s.shadow_color.b == o.shadow_color.b && s.shadow_dx == o.shadow_dx &&
              s.shadow_dy == o.shadow_dy && s.shadow_softness == o.shadow_softness &&
              s.align == o.align;
  if (same) return;
  // Colours alone do not change the shape of the text.
  if (s.size != o.size || s.weight != o.weight || s.outline != o.outline) _dirty = true;
  // Stored even when the block stays clean, so a new colour or shadow shows at the next draw
  // without measuring again.
  _style = s;
}

void TextBlock::set_wrap_width(float w) {
  w = std::max(0.0f, w);
  if (w == _wrap) return;
  _wrap = w;
  _dirty = true;
}

void TextBlock::set_fit_width(float w) {
  w = std::max(0.0f, w);
  if (w == _fit) return;
  _fit = w;
  _dirty = true;
}

void TextBlock::_refresh() {
  if (!_dirty) return;
  // Cleared before the font check: a block without a font settles on its raw text and default
  // metrics, and set_font marks it dirty again.
  _dirty = false;
  _metrics = {};
  _lines = _text;
  if (!_font) return;
  TextStyle s = _style;
  // The font's own weight replaces the style's. draw does the same, so measured and drawn text
  // match.
  s.weight = _font.weight;
  // The outline takes room on both sides of a line: a wrap width of 200 with an outline of 3
  // breaks at 194. The floor of 1 keeps the width positive when the outline uses it all up.
  if (_wrap > 0) _lines = wrap(*_font.font, _text, s, std::max(1.0f, _wrap - 2 * s.outline));
  _metrics = measure_text(*_font.font, _lines, s);
  const float room = _fit - 2 * s.outline;
  // Fitting applies to a single unwrapped line; text with line breaks of its own keeps its full
  // width.
  if (_wrap <= 0 && _fit > 0 && _metrics.width > room && _lines.find('\n') == std::string::npos) {
    // The most characters that fit with the ellipsis after them (found by halving), spaces
    // before the ellipsis dropped.
    auto cut = [&](std::size_t n) {
      std::string t = _text.substr(0, utf8::offset(_text, n));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t + "\u2026";
    };
    std::size_t lo = 0, hi = utf8::length(_text);
    // lo is either 0 or a count known to fit. mid rounds up so that lo = mid makes progress: with
    // lo 2 and hi 3, mid is 3, while rounding down would give 2 forever. If nothing fits, lo ends
    // at 0 and the ellipsis stands alone.
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (measure_text(*_font.font, cut(mid), s).width <= room)
        lo = mid;
      else
        hi = mid - 1;
    }
    _lines = cut(lo);
    _metrics = measure_text(*_font.font, _lines, s);
  }
  if (_lines.empty()) {
    // An empty text is one empty line tall, so an empty label keeps its place.
    TextMetrics one = measure_text(*_font.font, " ", s);
    _metrics.height = one.height, _metrics.ascent = one.ascent, _metrics.descent = one.descent;
    _metrics.line_height = one.line_height, _metrics.width = 0, _metrics.lines = 1;
  }
}

const std::string& TextBlock::lines() {
  _refresh();
  return _lines;
}

const TextMetrics& TextBlock::metrics() {
  _refresh();
  return _metrics;
}

Vec2 TextBlock::size() {
  _refresh();
  // Text without width gets no outline padding, so an empty block is 0 wide.
  float pad = _metrics.width > 0 ? 2 * _style.outline : 0.0f;
  return {_metrics.width + pad, _metrics.height};
}

void TextBlock::draw(Canvas& c, Scene* scene, const Rect& r, Align h, Align v) {
  _refresh();
  if (!_font || !scene || _lines.empty()) return;
  TextStyle s = _style;
  s.weight = _font.weight;
  s.origin = TextOrigin::TOP_LEFT;
  s.align = h == Align::Center ? TextAlign::CENTER
            : h == Align::End  ? TextAlign::RIGHT
                               : TextAlign::LEFT;
  Vec2 sz = size();
  float kx = h == Align::Center ? 0.5f : h == Align::End ? 1.0f : 0.0f;
  float ky = v == Align::Center ? 0.5f : v == Align::End ? 1.0f : 0.0f;
  // The text starts one outline in from the block's left edge. With r.x 0, r.w 100, a text width
  // of 40 and an outline of 2, sz.x is 44 and centred text starts at 28 + 2 = 30.
  Vec2 pos{r.x + (r.w - sz.x) * kx + (_metrics.width > 0 ? s.outline : 0.0f),
           r.y + (r.h - sz.y) * ky};
  // Whole units keep the glyphs on the pixel grid at the canvas's usual scale.
  pos = {std::round(pos.x), std::round(pos.y)};
  TextAtlas& atlas = scene->text_atlas();
  s.raster_scale = atlas.raster_scale();
  TextLayout layout = layout_text(*_font.font, atlas.atlas(), _lines, s);
  c.text_layout(atlas, layout, pos);
}

// Greedy: words join the line until the next one would pass the width. Runs of spaces between
// words shrink to one, and spaces at either end of a paragraph are dropped.
std::string TextBlock::wrap(Font& font, std::string_view text, const TextStyle& style,
                            float width) {
  std::string out;
  auto push_line = [&](const std::string& line) {
    if (!out.empty()) out += '\n';
    out += line;
  };
  std::size_t start = 0;
  bool first_paragraph = true;
  // The test is <= so that a text ending in a line break still gets its last, empty paragraph.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view para =
        text.substr(start, nl == std::string_view::npos ? text.size() - start : nl - start);
    // push_line does not run for an empty paragraph, so its break is added here: "a\n\nb" grows
    // from "a" to "a\n", then to "a\n\nb".
    if (!first_paragraph && para.empty()) out += '\n';
    first_paragraph = false;
    std::string line;
    std::size_t i = 0;
    while (i < para.size()) {
      while (i < para.size() && para[i] == ' ') ++i;
      std::size_t j = para.find(' ', i);
      if (j == std::string_view::npos) j = para.size();
      if (j == i) break;
      std::string word(para.substr(i, j - i));
      i = j;
      std::string candidate = line.empty() ? word : line + " " + word;
      if (width_of(font, candidate, style) <= width) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) push_line(line), line.clear();
      // The word alone: split it while it is wider than the line.
      while (width_of(font, word, style) > width) {
        std::size_t cut = 0;
        for (std::size_t k = 0; k < word.size();) {
          std::size_t n = utf8_len(static_cast<unsigned char>(word[k]));
          // The first character is taken whatever its width, so each round removes at least one
          // and the splitting ends even when the width is less than a character.
          if (cut > 0 && width_of(font, std::string_view(word).substr(0, k + n), style) > width)
            break;
          k += n;
          cut = k;
        }
        // Reached when the last character left is too wide by itself; it stays whole and becomes
        // the current line.
        if (cut >= word.size()) break;
        push_line(word.substr(0, cut));
        word.erase(0, cut);
      }
      line = std::move(word);
    }
    if (!line.empty()) push_line(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

TextStyle TextBlock::style_of(const LabelSettings& s, const Theme& theme, float points_per_unit) {
  TextStyle t;
  const float least = s.min_points >= 0 ? s.min_points : theme.min_text_points;
  t.size = Theme::at_least(theme.font_size_or_default(s.size), least, points_per_unit);
  t.color = tc(s.color);
  t.outline = std::max(0.0f, s.outline);
  t.outline_color = tc(s.outline_color);
  t.shadow_color = tc(s.shadow_color);
  t.shadow_dx = s.shadow_offset.x;
  t.shadow_dy = s.shadow_offset.y;
  t.shadow_softness = s.shadow_size > 1 ? s.shadow_size : 0.0f;
  return t;
}

}  // namespace eng
