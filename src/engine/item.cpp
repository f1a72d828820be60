#include "engine/item.h"

#include <algorithm>

#include "engine/scene.h"
#include "engine/tween.h"

namespace eng {

Item::Item() = default;

Item::~Item() {
  // Links end before the children go, so no handler sees a half-freed subtree.
  _tracker.untrack();
  _children.clear();
}

Item* Item::add_child(std::unique_ptr<Item> child) {
  if (!child || child.get() == this) return nullptr;
  if (child->_parent) return nullptr;  // a child has one parent; detach() it first
  Item* raw = child.get();
  raw->_parent = this;
  raw->_sibling_seq = _next_child_seq++;
  _children.push_back(std::move(child));
  _children_changed = true;
  if (_scene) raw->_set_scene(_scene);
  return raw;
}

std::unique_ptr<Item> Item::detach() {
  if (!_parent) return nullptr;
  auto& siblings = _parent->_children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::unique_ptr<Item>& c) { return c.get() == this; });
  if (it == siblings.end()) return nullptr;
  std::unique_ptr<Item> self = std::move(*it);
  siblings.erase(it);
  _parent->_children_changed = true;
  _parent = nullptr;
  _set_scene(nullptr);
  return self;
}

void Item::queue_free() {
  if (_free_queued) return;
  _free_queued = true;
  if (_scene) _scene->_queue_free(this);
}

void Item::free_children() {
  for (auto& c : _children) c->queue_free();
}

std::size_t Item::index() const {
  if (!_parent) return 0;
  const auto& s = _parent->_children;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i].get() == this) return i;
  return 0;
}

void Item::set_index(std::size_t to) {
  if (!_parent) return;
  auto& s = _parent->_children;
  const std::size_t from = index();
  to = std::min(to, s.size() - 1);
  if (from == to) return;
  std::unique_ptr<Item> self = std::move(s[from]);
  s.erase(s.begin() + std::ptrdiff_t(from));
  s.insert(s.begin() + std::ptrdiff_t(to), std::move(self));
  // Insertion order breaks y-sort ties: a moved item counts as added at its new place.
  std::uint64_t seq = 0;
  for (auto& c : s) c->_sibling_seq = seq++;
  _parent->_next_child_seq = seq;
  _parent->_children_changed = true;
  mark_changed();
}

void Item::_scene_changed() {
  _scene->mark_changed();
}

void Item::_set_scene(Scene* s) {
  if (_scene == s) return;
  // Whatever it shows appears in, or leaves, the picture.
  if (_scene) _scene->mark_changed();
  if (s) s->mark_changed();
  // A camera leaving its scene (detached, or on its way to be freed) gives the view back.
  if (_scene && _scene->_camera == static_cast<void*>(this)) _scene->_set_camera(nullptr);
  _scene = s;
  if (_scene) {
    for (auto& t : _parked_tweens) _scene->animator().adopt(std::move(t));
    _parked_tweens.clear();
    if (_free_queued) _scene->_queue_free(this);
  }
  scene_changed();
  for (auto& c : _children) c->_set_scene(s);
}

Affine Item::global_transform() const {
  Affine t = local_transform();
  for (const Item* p = this; p->_parent && !p->_layer; p = p->_parent)
    t = p->_parent->local_transform() * t;
  return t;
}

bool Item::visible_in_tree() const {
  for (const Item* p = this; p; p = p->_parent)
    if (!p->_visible) return false;
  return true;
}

const Canvas& Item::canvas() {
  // Text recorded on a glyph page that has been wiped since points at glyphs that are gone.
  if (!_canvas.text_pages().empty() && _scene && _scene->has_text_atlas() &&
      !_scene->text_atlas().atlas().holds(_canvas.text_pages()))
    _dirty = true;
  if (_dirty) {
    _dirty = false;
    _canvas.clear();
    // About one output pixel of edge fade, whatever the screen's density.
    if (_scene) _canvas.set_fringe(1.0f / _scene->pixel_scale());
    draw(_canvas);
    _canvas.reset_transform();
  }
  return _canvas;
}

Tween& Item::tween() {
  if (_scene) return _scene->animator().tween(_tracker);
  _parked_tweens.push_back(std::make_shared<Tween>(_tracker.life()));
  return *_parked_tweens.back();
}

Tween& Item::after(double secs, std::function<void()> fn) {
  return tween().wait(secs).call(std::move(fn));
}

}  // namespace eng
