/*
 * Turns a widget tree into a flat list of what is drawn, as screen rectangles, then answers two
 * questions from it: where a box can be laid over the screen, and what is wrong with a layout. One
 * recursive walk builds the list, carrying the fading and clipping of the parents down to the
 * children. The free-spot search works on bare rectangles and needs no widgets. The layout check
 * uses the widget pointers too, to name what it reports and to pass over texts that belong
 * together. Nothing is kept between calls.
 */
#include "ui/screen_layout.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/scene.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/picture.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/toggle.h"
#include "engine/ui/widget.h"
#include "ui/hud.h"
#include "ui/stars.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

// Maps two opposite corners only, which is enough for items that are moved or scaled. Taking the
// smaller coordinate and the absolute difference keeps the size positive when a scale mirrors the
// item.
eng::Rect to_screen(const eng::Item& it, const eng::Rect& local) {
  const eng::Vec2 a = it.to_global(local.pos()), b = it.to_global(local.end());
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// The common part of two rectangles. Rectangles that do not meet give a width or height of 0,
// never a negative one, so callers can multiply the sides into an area. For example 0,0 100x50 cut
// by 80,20 100x100 gives 80,20 20x30.
eng::Rect cut(const eng::Rect& r, const eng::Rect& by) {
  const float x0 = std::max(r.x, by.x), y0 = std::max(r.y, by.y);
  const float x1 = std::min(r.x + r.w, by.x + by.w), y1 = std::min(r.y + r.h, by.y + by.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The part of a label's rectangle its text takes, in the label's units.
eng::Rect text_box(const eng::Label& l) {
  const eng::Vec2 sz = l.size();
  // A wrapped or clipped label counts with its whole rectangle; the alignment sums below are for
  // text laid out at its own minimum size.
  if (l.wrap() || l.clip_text()) return l.local_rect();
  const eng::Vec2 t = l.min_size();
  // The offset of the text within the label: 80 units centred in 200 start at 60. Text longer than
  // its label gives a negative offset when centred or end-aligned, so the part that sticks out is
  // still measured.
  auto place = [](eng::Align a, float room, float need) {
    if (a == eng::Align::Center) return (room - need) * 0.5f;
    if (a == eng::Align::End) return room - need;
    return 0.0f;
  };
  return {place(l.text_h_align(), sz.x, t.x), place(l.text_v_align(), sz.y, t.y), t.x, t.y};
}

// Parents are listed before their children. `alpha` and `clip` are passed by value, so what one
// branch does to them never reaches its siblings.
void walk(const eng::Item& it, const eng::Item* skip, float alpha, std::optional<eng::Rect> clip,
          std::vector<ShownWidget>& out) {
  if (&it == skip || !it.visible()) return;
  alpha *= it.alpha();
  // Fading multiplies down the tree: an item at 0.1 inside a parent at 0.1 comes to 0.01 and is
  // dropped with its whole subtree.
  if (alpha < 0.02f) return;
  if (it.clip()) {
    const eng::Rect c = to_screen(it, *it.clip());
    // Nested clips narrow each other, and an item's own clip applies to itself as well as to its
    // children.
    clip = clip ? cut(*clip, c) : c;
  }
  // The uncut rectangle is taken first, so a half-scrolled button is still judged by its full size
  // as a control. What is left after clipping must be over half a unit each way, or the widget is
  // not listed at all.
  auto add = [&](ShownWidget s) {
    const eng::Rect whole = s.rect;
    if (clip) s.rect = cut(s.rect, *clip);
    if (s.control) s.touch = whole;
    if (s.rect.w > 0.5f && s.rect.h > 0.5f) out.push_back(s);
  };
  // A widget's words scale with it: a size in its units, on screen.
  const float k = std::abs(it.to_global({0, 1}).y - it.to_global({0, 0}).y);
  auto shown = [&](const eng::Widget* w, const eng::Rect& local, bool text) {
    ShownWidget s;
    s.widget = w;
    s.rect = to_screen(it, local);
    s.text = text;
    return s;
  };
  // The first matching type wins. The HUD has no widgets for its parts, so each is listed with a
  // null widget and without the text flag, which keeps it out of the overlap check.
  if (const auto* hud = dynamic_cast<const Hud*>(&it)) {
    for (const Hud::Part& p : hud->parts()) {
      ShownWidget s = shown(nullptr, p.rect, false);
      s.text_size = p.text_size * k;
      s.control = p.control;
      add(s);
    }
  } else if (const auto* l = dynamic_cast<const eng::Label*>(&it)) {
    if (!l->text().empty()) {
      ShownWidget s = shown(l, text_box(*l), true);
      s.text_size = l->text_size() * k;
      s.reading = l->wrap();
      add(s);
    }
  } else if (const auto* b = dynamic_cast<const eng::Button*>(&it)) {
    const bool words = !b->text().empty();
    ShownWidget s = shown(b, b->local_rect(), words);
    // A button without words is a backing; its labels and pictures are reached as children at the
    // end of this function.
    s.backing = !words;
    s.text_size = words ? b->text_size() * k : 0.0f;
    s.reading = s.control = true;
    add(s);
  } else if (const auto* p = dynamic_cast<const eng::Picture*>(&it)) {
    // A picture over most of the screen is a backdrop, which anything may cover.
    const eng::Rect r = to_screen(it, p->local_rect());
    const eng::Vec2 view = it.scene() ? it.scene()->view_size() : eng::Vec2{1280, 720};
    // The area is taken before clipping. In a 1280x720 view the limit is 368,640 square units: a
    // 640x400 picture is listed, a 1000x500 one is not.
    if (r.w * r.h < 0.4f * view.x * view.y) add(shown(p, p->local_rect(), false));
  } else if (const auto* e = dynamic_cast<const eng::TextEntry*>(&it)) {
    ShownWidget s = shown(e, e->local_rect(), false);
    s.text_size = e->text_size() * k;
    s.reading = s.control = true;
    add(s);
  } else if (dynamic_cast<const eng::Slider*>(&it) || dynamic_cast<const eng::Toggle*>(&it)) {
    const auto& w = static_cast<const eng::Widget&>(it);
    ShownWidget s = shown(&w, w.local_rect(), false);
    s.control = true;
    add(s);
  } else if (const auto* st = dynamic_cast<const Stars*>(&it)) {
    add(shown(st, st->local_rect(), false));
  }
  for (const auto& c : it.children()) walk(*c, skip, alpha, clip, out);
}

}  // namespace

// Starts fully opaque and unclipped at `root`, so the visibility, fading and clips of anything
// above it are not considered.
std::vector<ShownWidget> shown_widgets(const eng::Item& root, const eng::Item* skip) {
  std::vector<ShownWidget> out;
  walk(root, skip, 1.0f, std::nullopt, out);
  return out;
}

// A card with nothing listed inside it therefore leaves its area free.
std::vector<eng::Rect> busy(const std::vector<ShownWidget>& shown) {
  std::vector<eng::Rect> out;
  out.reserve(shown.size());
  for (const ShownWidget& s : shown)
    if (!s.backing) out.push_back(s.rect);
  return out;
}

eng::Rect free_spot(eng::Vec2 view, eng::Vec2 size, const std::vector<eng::Rect>& busy,
                    float margin) {
  const float w = std::min(size.x, view.x - 2 * margin), h = size.y;
  // The busy area under a candidate grown by half the margin. Busy rectangles that overlap each
  // other are counted twice, which does not matter for the test against zero and only weighs on
  // the fallback.
  auto covered = [&](const eng::Rect& r) {
    float a = 0;
    const eng::Rect g = r.grown(margin * 0.5f);
    for (const eng::Rect& b : busy) {
      const eng::Rect c = cut(g, b);
      a += c.w * c.h;
    }
    return a;
  };
  // Middle, right, left, in order of preference. A 420 wide box in a 1280 view with a margin of 16
  // is tried at x 430, 844 and 16, each column from the top down in steps of 6.
  const float xs[3] = {(view.x - w) * 0.5f, view.x - margin - w, margin};
  const float step = 6;
  for (float x : xs)
    for (float y = margin; y + h <= view.y - margin; y += step)
      if (covered({x, y, w, h}) <= 0) return {x, y, w, h};
  // No place is clear: take the middle row that covers least. The strict comparison keeps the
  // highest of equal rows, and a box too tall for any row stays at the top margin.
  eng::Rect best{xs[0], margin, w, h};
  float least = std::numeric_limits<float>::max();
  for (float y = margin; y + h <= view.y - margin; y += step)
    if (float a = covered({xs[0], y, w, h}); a < least) least = a, best = {xs[0], y, w, h};
  return best;
}

namespace {

std::string describe(const ShownWidget& s) {
  std::string what = "a HUD part";
  if (auto* l = dynamic_cast<const eng::Label*>(s.widget))
    what = "\"" + l->text() + "\"";
  else if (auto* b = dynamic_cast<const eng::Button*>(s.widget))
    what = "button \"" + b->text() + "\"";
  else if (s.widget)
    what = "a widget";
  char buf[96];
  std::snprintf(buf, sizeof buf, " at %.0f,%.0f %.0fx%.0f", s.rect.x, s.rect.y, s.rect.w, s.rect.h);
  return what + buf;
}

// Climbs the parents, counting the item itself as inside. A null on either side gives false.
bool inside_of(const eng::Item* it, const eng::Item* maybe_parent) {
  for (; it; it = it->parent())
    if (it == maybe_parent) return true;
  return false;
}

// Two words a box stacks with a negative gap (a title's two lines) overlap by design.
bool meant_to_overlap(const eng::Item* a, const eng::Item* b) {
  // Both must be direct children of the same box; words nested deeper in it are still reported
  // when they overlap.
  if (!a || !b || a->parent() != b->parent()) return false;
  const auto* box = dynamic_cast<const eng::BoxContainer*>(a->parent());
  return box && box->separation() < 0;
}

}  // namespace

std::vector<std::string> layout_faults(const eng::Item& root, eng::Vec2 view,
                                       float points_per_unit) {
  std::vector<std::string> out;
  const auto shown = shown_widgets(root);
  const float ppu = points_per_unit;
  char buf[96];
  for (const auto& s : shown) {
    const eng::Rect r = s.rect;
    // Half a unit of slack absorbs rounding. These rectangles are already clipped, so content a
    // parent cuts off at the view's edge is not reported.
    if (r.x < -0.5f || r.y < -0.5f || r.x + r.w > view.x + 0.5f || r.y + r.h > view.y + 0.5f)
      out.push_back("outside the window: " + describe(s));
    // Half a point of slack: sizes are worked out in units and rounded to whole ones.
    if (s.control && std::min(s.touch.w, s.touch.h) * ppu < UiKit::TOUCH_POINTS - 0.5f) {
      std::snprintf(buf, sizeof buf, ": %.0fx%.0f points", s.touch.w * ppu, s.touch.h * ppu);
      out.push_back("too small for a finger: " + describe(s) + buf);
    }
    // The limits are in points while the list is in units, hence the factor: 30 units at 0.5
    // points per unit are 15 points. A size of 0 means no words and skips the check.
    const float least = s.reading ? UiKit::BODY_POINTS : UiKit::TEXT_POINTS;
    if (s.text_size > 0 && s.text_size * ppu < least - 0.05f) {
      std::snprintf(buf, sizeof buf, ": %.1f points, under %.0f", s.text_size * ppu, least);
      out.push_back("words too small to read: " + describe(s) + buf);
    }
  }
  // Each pair is compared once.
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const ShownWidget &a = shown[i], &b = shown[j];
      if (!a.text || !b.text || inside_of(a.widget, b.widget) || inside_of(b.widget, a.widget) ||
          meant_to_overlap(a.widget, b.widget))
        continue;
      // The overlap must exceed one unit both ways, so texts that merely touch pass.
      const eng::Rect c = cut(a.rect, b.rect);
      if (c.w > 1 && c.h > 1)
        out.push_back("texts overlap: " + describe(a) + " and " + describe(b));
    }
  return out;
}

}  // namespace tavro
