#include "engine/ui/gui.h"

#include <cstdint>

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
  return w && !life.expired() && !w->queued_for_free() && w->visible_in_tree() ? w : nullptr;
}

Gui::Link Gui::_link(Widget* w) {
  return w ? Link{w, w->tracker().life()} : Link{};
}

Gui::Gui(Scene& scene) : _scene(scene) {
  _scene._gui = this;
  _scene.frame.connect(_tracker, [this](double) { layout(); });
}

Gui::Gui(App& app) : Gui(app.scene()) {
  _app = &app;
  _touch_screen = is_mobile();
  _input = &app.input();
  _window_px = app.window_pixels();
  _safe_px = app.safe_area();
  _input->pointer.connect(_tracker, [this](const PointerEvent& e) {
    if (e.handled)
      beneath.emit(e, true);
    else if (pointer(e))
      e.handled = true;
  });
  _input->text.connect(_tracker, [this](const std::string& s) { text(s); });
  _input->key.connect(_tracker, [this](const KeyEvent& e) { key(e); });
  _scene.frame.connect(_tracker, [this](double) {
    _window_px = _app->window_pixels();
    _safe_px = _app->safe_area();
  });
}

Gui::~Gui() {
  if (_input && _input->text_input_active()) _input->stop_text_input();
  if (_scene._gui == this) _scene._gui = nullptr;
}

Gui* Gui::of(const Scene& scene) {
  return scene.gui();
}

void Gui::layout() {
  if (_focus.w && !_focus.get()) set_focus(nullptr);  // the focused widget went away
  Widget::LayoutPass pass;
  _layout_tree(_scene.root(), false);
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
  if (w && (!w->accepts_focus() || w->disabled())) return;
  Widget* old = _focus.get();
  if (old == w && (w || !_focus.w)) return;
  if (old) old->_set_focused(false);
  _focus = _link(w);
  if (w) w->_set_focused(true);
  if (_input) {
    if (w && !_input->text_input_active()) _input->start_text_input();
    if (!w && _input->text_input_active()) _input->stop_text_input();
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
  if (e.kind == K::Down) _set_hover(target);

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
    if (taker && taker->accepts_focus())
      set_focus(taker);
    else if (f && f != taker)
      set_focus(nullptr);
  }
  return taker != nullptr || stopped;
}

void Gui::text(const std::string& utf8) {
  if (Widget* f = _focus.get(); f && !f->disabled()) f->text_input(utf8);
}

bool Gui::key(const KeyEvent& e) {
  Widget* f = _focus.get();
  return f && !f->disabled() && f->key_input(e);
}

}  // namespace eng
