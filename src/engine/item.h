#pragma once
// A node of the retained scene. An item has a position, rotation and non-uniform scale relative to
// its parent, a visibility, a colour multiplier that its children inherit and one for itself
// alone, a z level (relative to the parent's, or absolute), and a blend mode. It owns its children;
// the tree frees them with it. An item whose children are y-sorted draws them in order of their
// y (ties in the order they were added); a child may draw behind its parent.
//
// An item draws by overriding `draw` (or by handing a function to `set_draw`). The drawing is
// recorded into the item's canvas the first time it is needed and kept; `queue_redraw` asks for a
// fresh recording before the next frame. Per-frame work goes in `update`, which runs only for
// items that asked for it with `set_updating(true)`.
//
// Items are freed at the end of the frame with `queue_free`, so an item may free itself, or its
// parent, from inside a handler. Its tracker ends every signal link, tween and timer made for it.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/canvas.h"
#include "engine/color.h"
#include "engine/geom.h"
#include "engine/signal.h"

namespace eng {

class Scene;
class Tween;

class Item {
 public:
  Item();
  virtual ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // --- tree --------------------------------------------------------------------------------
  template <class T = Item, class... Args>
  T* add(Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = child.get();
    add_child(std::move(child));
    return raw;
  }
  Item* add_child(std::unique_ptr<Item> child);
  // Takes this item out of its parent now and hands it to the caller.
  std::unique_ptr<Item> detach();
  // Frees the item (and its children) at the end of the current frame.
  void queue_free();
  // Queues every child for freeing (a screen rebuilding its content).
  void free_children();
  // Moves this item to place `index` among its siblings (past the end: last, drawn on top of
  // siblings at the same z).
  void set_index(std::size_t index);
  std::size_t index() const;
  bool queued_for_free() const { return _free_queued; }
  Item* parent() const { return _parent; }
  Scene* scene() const { return _scene; }
  const std::vector<std::unique_ptr<Item>>& children() const { return _children; }

  // --- transform ---------------------------------------------------------------------------
  Vec2 position() const { return _pos; }
  void set_position(Vec2 p) { _set(_pos, p); }
  float rotation() const { return _rot; }
  void set_rotation(float radians) { _set(_rot, radians); }
  Vec2 scale() const { return _scale; }
  void set_scale(Vec2 s) { _set(_scale, s); }
  void set_scale(float s) { _set(_scale, Vec2{s, s}); }
  Affine local_transform() const { return Affine::trs(_pos, _rot, _scale); }
  // Up to the item's layer (the world for items outside screen layers).
  Affine global_transform() const;
  Vec2 to_global(Vec2 local) const { return global_transform().apply(local); }
  Vec2 to_local(Vec2 global) const { return global_transform().inverse().apply(global); }

  // --- looks -------------------------------------------------------------------------------
  bool visible() const { return _visible; }
  void set_visible(bool v) { _set(_visible, v); }
  // Visible and so are all its parents.
  bool visible_in_tree() const;
  // Multiplies this item's drawing and that of every item below it.
  const Color& modulate() const { return _modulate; }
  void set_modulate(const Color& c) { _set(_modulate, c); }
  float alpha() const { return _modulate.a; }
  void set_alpha(float a) { _set(_modulate.a, a); }
  // Multiplies this item's own drawing only.
  const Color& self_modulate() const { return _self_modulate; }
  void set_self_modulate(const Color& c) { _set(_self_modulate, c); }
  int z() const { return _z; }
  // Relative: added to the parent's z. Absolute: this z whatever the parent's.
  void set_z(int z, bool relative = true) { _set(_z, z), _set(_z_relative, relative); }
  bool z_relative() const { return _z_relative; }
  bool y_sort() const { return _y_sort; }
  void set_y_sort(bool on) { _set(_y_sort, on); }
  bool behind_parent() const { return _behind_parent; }
  void set_behind_parent(bool on) { _set(_behind_parent, on); }
  // Additive makes everything this item draws add light to what lies beneath.
  Blend blend() const { return _blend; }
  void set_blend(Blend b) { _set(_blend, b); }
  // Clips this item and everything below it to a rectangle in its local units (its box on
  // screen, when rotated).
  const std::optional<Rect>& clip() const { return _clip; }
  void set_clip(std::optional<Rect> r) { _set(_clip, r); }

  // --- drawing -----------------------------------------------------------------------------
  void queue_redraw() { _dirty = true, mark_changed(); }
  bool redraw_queued() const { return _dirty; }
  void set_draw(std::function<void(Canvas&)> fn) { _draw_fn = std::move(fn), queue_redraw(); }
  // The recording, made first if a redraw is queued.
  const Canvas& canvas();

  // --- time --------------------------------------------------------------------------------
  void set_updating(bool on) { _updating = on; }
  bool updating() const { return _updating; }
  // A new tween that stops when this item is freed. Made before the item is in a scene, it waits
  // and starts once the item enters one.
  Tween& tween();
  // A one-shot timer that does nothing if the item is freed first.
  Tween& after(double secs, std::function<void()> fn);

  // Set on screen-fixed layers (see Layer): the index that orders them.
  const std::optional<int>& layer_index() const { return _layer; }

  Tracker& tracker() { return _tracker; }
  const Tracker& tracker() const { return _tracker; }

  // Called by the scene once a frame for updating items, parents before children.
  virtual void update(double /*dt*/) {}

 protected:
  virtual void draw(Canvas& c) {
    if (_draw_fn) _draw_fn(c);
  }
  // The item became part of a scene, or left it (scene() is then null).
  virtual void scene_changed() {}
  // Something this item shows changed outside its recorded drawing: the scene draws again.
  void mark_changed() {
    if (_scene) _scene_changed();
  }

 private:
  friend class Scene;
  friend class Layer;
  friend class Renderer;
  void _set_scene(Scene* s);
  void _scene_changed();
  template <class T>
  void _set(T& field, const T& v) {
    if (field == v) return;
    field = v;
    mark_changed();
  }

  Tracker _tracker;
  Item* _parent = nullptr;
  Scene* _scene = nullptr;
  std::vector<std::unique_ptr<Item>> _children;
  std::vector<std::shared_ptr<Tween>> _parked_tweens;
  Vec2 _pos;
  float _rot = 0.0f;
  Vec2 _scale{1, 1};
  Color _modulate;
  Color _self_modulate;
  int _z = 0;
  bool _z_relative = true;
  bool _y_sort = false;
  bool _behind_parent = false;
  bool _visible = true;
  bool _updating = false;
  bool _free_queued = false;
  bool _dirty = true;
  Blend _blend = Blend::Normal;
  std::optional<Rect> _clip;
  std::optional<int> _layer;
  std::function<void(Canvas&)> _draw_fn;
  Canvas _canvas;
  // For y-sorted parents: the children in last frame's draw order, re-sorted each frame (cheap
  // when few moved); ties go by the order children were added (`_sibling_seq`).
  std::uint64_t _sibling_seq = 0;
  std::uint64_t _next_child_seq = 0;
  std::vector<Item*> _sorted_children;
  bool _children_changed = true;
};

}  // namespace eng
