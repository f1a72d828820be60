#include "engine/ui/gui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/app.h"
#include "engine/scene.h"
#include "engine/system.h"
#include "engine/ui/widget.h"

namespace eng {

namespace {
Widget* parent_widget(const Widget& w) {
  for (Item* p = w.parent(); p; p = p->parent())
    if (auto* pw = dynamic_cast<Widget*>(p)) return pw;
  return nullptr;
}

UiPointer to_ui(const Widget& w, const PointerEvent& e) {
  UiPointer u;
  u.kind = e.kind;
  u.global = e.pos;
  u.pos = w.to_local(e.pos);
  u.id = e.touch;
  u.pressed = e.pressed;
  u.wheel = e.wheel;
  u.inside = w.has_point(u.pos);
  return u;
}

// Every navigable widget that is shown, by the layer it draws in, in tree order.
struct NavWalk {
  std::vector<std::pair<int, Widget*>> found;
  void visit(Item& it, int layer) {
    if (!it.visible() || it.queued_for_free()) return;
    if (it.layer_index()) layer = *it.layer_index();
    if (auto* w = dynamic_cast<Widget*>(&it); w && w->navigable()) found.emplace_back(layer, w);
    for (auto& c : it.children()) visit(*c, layer);
  }
};

bool inside(const Item& w, const Item& scope) {
  for (const Item* p = w.parent(); p; p = p->parent())
    if (p == &scope) return true;
  return false;
}

Rect global_rect(const Widget& w) {
  return {w.to_global({0, 0}), w.size()};
}

// How far `to` lies from `from` going `dir` (a unit axis), or infinity when it is not that way.
// The gap along the way counts fully; being off to the side counts three times as much, so a
// widget straight ahead wins over a nearer one beside the path.
float nav_cost(const Rect& from, const Rect& to, Vec2 dir) {
  const Vec2 a = from.center(), b = to.center();
  const bool horizontal = dir.x != 0;
  // Only what lies wholly beyond the widget's edge that way counts (a unit of overlap allowed):
  // a wide button's narrower neighbour below it is not to its right.
  const float beyond = horizontal ? (dir.x > 0 ? to.x - (from.x + from.w) : from.x - (to.x + to.w))
                                  : (dir.y > 0 ? to.y - (from.y + from.h) : from.y - (to.y + to.h));
  if (beyond < -1.0f) return std::numeric_limits<float>::infinity();
  float gap, side;
  if (horizontal) {
    gap = dir.x > 0 ? to.x - (from.x + from.w) : from.x - (to.x + to.w);
    side = std::max({0.0f, to.y - (from.y + from.h), from.y - (to.y + to.h)});
  } else {
    gap = dir.y > 0 ? to.y - (from.y + from.h) : from.y - (to.y + to.h);
    side = std::max({0.0f, to.x - (from.x + from.w), from.x - (to.x + to.w)});
  }
  const float centre_off = horizontal ? std::fabs(b.y - a.y) : std::fabs(b.x - a.x);
  return std::max(0.0f, gap) + 3.0f * side + 0.01f * centre_off;
}

struct HitWalk {
  Vec2 point;
  Widget* best = nullptr;
  int best_layer = 0, best_z = 0;
  std::uint32_t seq = 0;

  void visit(Item& it, int layer, int parent_z, bool clipped) {
    if (!it.visible() || it.queued_for_free()) return;
    if (it.layer_index()) layer = *it.layer_index();
    const int z = it.z_relative() ? parent_z + it.z() : it.z();
    ++seq;
    if (!clipped && it.clip() && !it.clip()->contains(it.to_local(point))) clipped = true;
    if (auto* w = dynamic_cast<Widget*>(&it); w && !clipped &&
                                              w->mouse_filter() != MouseFilter::Ignore &&
                                              w->has_point(w->to_local(point))) {
      if (!best || layer > best_layer || (layer == best_layer && z >= best_z))
        best = w, best_layer = layer, best_z = z;
    }
    for (auto& c : it.children()) visit(*c, layer, z, clipped);
  }
};
}  // namespace

Widget* Gui::Link::get() const {
  if (!w || life.expired() || !w->visible_in_tree()) return nullptr;
  // A widget whose screen is on its way out is gone already, for focus as for the pointer.
  for (const Item* p = w; p; p = p->parent())
    if (p->queued_for_free()) return nullptr;
  return w;
}

Gui::Link Gui::_link(Widget* w) {
  return w ? Link{w, w->tracker().life()} : Link{};
}

Gui::Gui(Scene& scene) : _scene(scene) {
  _scene._gui = this;
  _scene.frame.connect(_tracker, [this](double dt) {
    _repeat_held(dt);
    layout();
  });
}

Gui::Gui(App& app) : Gui(app.scene()) {
  _app = &app;
  _touch_screen = is_mobile();
  _input = &app.input();
  _window_px = app.window_pixels();
  _window_pt = app.window_points();
  _safe_px = app.safe_area();
  _input->pointer.connect(_tracker, [this](const PointerEvent& e) {
    if (e.handled)
      beneath.emit(e, true);
    else if (pointer(e))
      e.handled = true;
  });
  _input->text.connect(_tracker, [this](const std::string& s) { text(s); });
  _input->key.connect(_tracker, [this](const KeyEvent& e) { key(e); });
  _input->pads().event.connect(_tracker, [this](const PadEvent& e) { pad(e); });
  _scene.frame.connect(_tracker, [this](double) {
    _window_px = _app->window_pixels();
    _window_pt = _app->window_points();
    _safe_px = _app->safe_area();
  });
}

float Gui::points_per_unit() const {
  const Vec2 pt = window_points(), view = _scene.view_size();
  if (pt.x <= 0 || pt.y <= 0 || view.x <= 0 || view.y <= 0) return 1.0f;
  return std::min(pt.x / view.x, pt.y / view.y);
}

Gui::~Gui() {
  if (_input && _input->text_input_active()) _input->stop_text_input();
  if (_scene._gui == this) _scene._gui = nullptr;
}

Gui* Gui::of(const Scene& scene) {
  return scene.gui();
}

void Gui::layout() {
  if (_focus.w && !_focus.get()) {
    // The focused widget went away: under keys, its successor is looked for at once.
    set_focus(nullptr);
    _refocus_wait = 0;
  }
  // Under keys or a pad, a screen that came up gets focus by itself. Looked for a few times a
  // second, not every frame: a race's scene is large and has nothing to focus.
  if (_navigating && !_focus.get() && --_refocus_wait <= 0) {
    _refocus_wait = 8;
    if (Widget* w = _first_target()) set_focus(w);
  }
  _pass = ++_passes;
  _layout_tree(_scene.root(), false);
  _pass = 0;
}

void Gui::_layout_tree(Item& item, bool under_widget) {
  auto* w = dynamic_cast<Widget*>(&item);
  if (w && !under_widget && w->anchored()) {
    Vec2 parent = _scene.view_size();
    w->set_rect(w->anchored_rect(parent));
  }
  if (w) w->layout();
  for (auto& c : item.children()) _layout_tree(*c, w != nullptr);
}

Widget* Gui::widget_at(Vec2 pos) const {
  HitWalk walk{pos};
  walk.visit(_scene.root(), 0, 0, false);
  return walk.best;
}

Widget* Gui::hovered() const {
  return _hover.get();
}

Widget* Gui::focus() const {
  return _focus.get();
}

void Gui::_set_hover(Widget* w) {
  Widget* old = _hover.get();
  if (old == w) return;
  if (old) old->_set_hovered(false);
  _hover = _link(w);
  if (w) w->_set_hovered(true);
}

void Gui::set_focus(Widget* w) {
  if (w && ((!w->accepts_focus() && !w->navigable()) || w->disabled())) return;
  Widget* old = _focus.get();
  if (old == w && (w || !_focus.w)) return;
  if (old) old->_set_focused(false);
  _focus = _link(w);
  if (w) {
    _focus_name = w->nav_name();
    _focus_scope = {};
    for (Widget* a = parent_widget(*w); a; a = parent_widget(*a))
      if (a->nav_scope()) {
        _focus_scope = _link(a);
        break;
      }
    w->_set_focused(true);
    for (Widget* a = parent_widget(*w); a; a = parent_widget(*a)) a->child_focused(*w);
  }
  if (_input) {
    const bool typing = w && w->takes_text();
    if (typing && !_input->text_input_active()) _input->start_text_input();
    if (!typing && _input->text_input_active()) _input->stop_text_input();
  }
}

void Gui::forget(Widget* w) {
  for (auto it = _holds.begin(); it != _holds.end();) {
    if (it->second.w == w)
      it = _holds.erase(it);
    else
      ++it;
  }
  if (_hover.w == w) _set_hover(nullptr);
  if (_focus.w == w) set_focus(nullptr);
}

bool Gui::pointer(const PointerEvent& e) {
  const bool taken = _to_widgets(e);
  beneath.emit(e, taken);
  return taken;
}

bool Gui::_to_widgets(const PointerEvent& e) {
  using K = PointerEvent::Kind;
  // Widgets answer the left button and fingers; the other buttons pass by.
  if ((e.kind == K::Down || e.kind == K::Up) && e.button != 1) return false;
  const int id = e.touch;
  auto held = _holds.find(id);
  Widget* holder = held != _holds.end() ? held->second.get() : nullptr;
  if (held != _holds.end() && !holder) _holds.erase(held), held = _holds.end();

  if (holder && (e.kind == K::Motion || e.kind == K::Up)) {
    if (e.kind == K::Motion) {
      // A scroll area above may take a drag over from the widget that got the press.
      for (Widget* a = parent_widget(*holder); a; a = parent_widget(*a)) {
        if (a->disabled() || !a->intercept_drag(to_ui(*a, e))) continue;
        holder->pointer_cancelled();
        holder = a;
        held->second = _link(a);
        break;
      }
      holder->pointer_input(to_ui(*holder, e));
    } else {
      _holds.erase(held);
      holder->pointer_input(to_ui(*holder, e));
      // A lifted finger hovers over nothing; a mouse stays where it is.
      _set_hover(_touch_screen ? nullptr : widget_at(e.pos));
    }
    return true;
  }

  Widget* target = widget_at(e.pos);
  if (e.kind == K::Motion || e.kind == K::Up) {
    _set_hover(target);
    return target != nullptr && target->mouse_filter() == MouseFilter::Stop;
  }
  if (e.kind == K::Down) {
    _set_hover(target);
    _navigating = false;
  }

  Widget* taker = nullptr;
  bool stopped = false;
  for (Widget* w = target; w; w = parent_widget(*w)) {
    if (w->mouse_filter() == MouseFilter::Ignore) continue;
    if (!w->disabled() && w->pointer_input(to_ui(*w, e))) {
      taker = w;
      break;
    }
    // The wheel goes up to whoever scrolls, over buttons and panels alike.
    if (w->mouse_filter() == MouseFilter::Stop && e.kind != K::Wheel) {
      stopped = true;
      break;
    }
  }
  if (e.kind == K::Down) {
    if (taker) {
      _holds[id] = _link(taker);
      for (Widget* a = parent_widget(*taker); a; a = parent_widget(*a))
        a->child_pressed(to_ui(*a, e));
    }
    Widget* f = _focus.get();
    // A press gives focus only to what takes it from the pointer (an entry); it ends the focus
    // keys gave a button, even that button's.
    if (taker && taker->accepts_focus())
      set_focus(taker);
    else if (f)
      set_focus(nullptr);
  }
  return taker != nullptr || stopped;
}

void Gui::text(const std::string& utf8) {
  if (Widget* f = _focus.get(); f && !f->disabled()) f->text_input(utf8);
}

bool Gui::key(const KeyEvent& e) {
  Widget* f = _focus.get();
  if (f && !f->disabled() && f->key_input(e)) return true;
  if (!e.down) return false;
  switch (e.key) {
    case SDLK_UP:
      return navigate(Nav::Up);
    case SDLK_DOWN:
      return navigate(Nav::Down);
    case SDLK_LEFT:
      return navigate(Nav::Left);
    case SDLK_RIGHT:
      return navigate(Nav::Right);
    case SDLK_TAB:
      return navigate((e.mods & KMOD_SHIFT) ? Nav::Prev : Nav::Next);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
      // Alt+Enter belongs to the window (full screen).
      if (e.repeat || (e.mods & KMOD_ALT)) return false;
      return activate();
    default:
      return false;
  }
}

bool Gui::pad(const PadEvent& e) {
  if (e.kind == PadEvent::Kind::Push) {
    switch (e.dir) {
      case PadDir::Up:
        return navigate(Nav::Up);
      case PadDir::Down:
        return navigate(Nav::Down);
      case PadDir::Left:
        return navigate(Nav::Left);
      case PadDir::Right:
        return navigate(Nav::Right);
      case PadDir::None:
        return false;
    }
    return false;
  }
  const bool dpad =
      e.button == SDL_CONTROLLER_BUTTON_DPAD_UP || e.button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ||
      e.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT || e.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  if (e.kind == PadEvent::Kind::ButtonUp) {
    if (dpad && _held.button == e.button && _held.slot == e.slot) _held = {};
    return false;
  }
  if (e.kind != PadEvent::Kind::ButtonDown) return false;
  // A held d-pad goes on moving, as a held arrow key does.
  if (dpad) _held = {e.slot, e.button, PAD_REPEAT_DELAY};
  switch (e.button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return navigate(Nav::Up);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return navigate(Nav::Down);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return navigate(Nav::Left);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return navigate(Nav::Right);
    case SDL_CONTROLLER_BUTTON_A:
      return activate();
    default:
      return false;
  }
}

void Gui::_repeat_held(double dt) {
  if (_held.button == SDL_CONTROLLER_BUTTON_INVALID) return;
  _held.wait -= dt;
  if (_held.wait > 0) return;
  _held.wait += PAD_REPEAT_EVERY;
  if (_held.wait <= 0) _held.wait = PAD_REPEAT_EVERY;  // a long stall repeats once, not a burst
  const SDL_GameControllerButton b = _held.button;
  navigate(b == SDL_CONTROLLER_BUTTON_DPAD_UP     ? Nav::Up
           : b == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? Nav::Down
           : b == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? Nav::Left
                                                  : Nav::Right);
}

std::vector<Widget*> Gui::nav_targets() const {
  NavWalk walk;
  walk.visit(_scene.root(), 0);
  int top = std::numeric_limits<int>::min();
  for (auto& [layer, w] : walk.found) top = std::max(top, layer);
  std::vector<Widget*> out;
  for (auto& [layer, w] : walk.found)
    if (layer == top) out.push_back(w);
  return out;
}

Widget* Gui::_first_target() const {
  const std::vector<Widget*> all = nav_targets();
  if (Widget* scope = _focus_scope.get(); scope && !_focus_name.empty())
    for (Widget* w : all)
      if (w->nav_name() == _focus_name && inside(*w, *scope)) return w;
  for (Widget* w : all)
    if (w->nav_first()) return w;
  return all.empty() ? nullptr : all.front();
}

bool Gui::navigate(Nav n) {
  _navigating = true;
  const std::vector<Widget*> all = nav_targets();
  Widget* f = _focus.get();
  const auto at = std::find(all.begin(), all.end(), f);
  if (!f || at == all.end()) {
    // Nothing here has focus yet: the first move only shows where it is.
    Widget* first = _first_target();
    if (first) set_focus(first);
    return first != nullptr;
  }
  Widget* next = nullptr;
  if (n == Nav::Next || n == Nav::Prev) {
    const std::ptrdiff_t count = std::ptrdiff_t(all.size());
    std::ptrdiff_t i = (at - all.begin()) + (n == Nav::Next ? 1 : count - 1);
    next = all[std::size_t(i % count)];
  } else {
    const Vec2 dir = n == Nav::Up     ? Vec2{0, -1}
                     : n == Nav::Down ? Vec2{0, 1}
                     : n == Nav::Left ? Vec2{-1, 0}
                                      : Vec2{1, 0};
    const Rect from = global_rect(*f);
    float best = std::numeric_limits<float>::infinity();
    for (Widget* w : all) {
      if (w == f) continue;
      const float cost = nav_cost(from, global_rect(*w), dir);
      if (cost < best) best = cost, next = w;
    }
  }
  if (next) set_focus(next);
  return true;
}

bool Gui::activate() {
  _navigating = true;
  Widget* f = _focus.get();
  if (!f) return navigate(Nav::Next);
  return !f->disabled() && f->activate();
}

}  // namespace eng
