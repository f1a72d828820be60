#pragma once
// The retained scene: a tree of items under one root, the current camera, the screen's clear
// colour, the animator that runs tweens and timers, and the queue of items to free once the frame
// is over. A frame runs, in order: `update(dt)` (tweens and timers, then the `frame` notice, then
// every updating item), drawing (the Renderer), then `end_frame()`, which frees what was queued.
// A Scene needs no window: tests and tools drive it by hand.

#include <memory>
#include <vector>

#include "engine/animator.h"
#include "engine/color.h"
#include "engine/geom.h"
#include "engine/item.h"
#include "engine/signal.h"
#include "engine/text_atlas.h"

namespace eng {

class Camera;
class Gui;

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Item& root() { return *_root; }
  // The glyph atlas every text of this scene shares (made on first use).
  TextAtlas& text_atlas();
  bool has_text_atlas() const { return _text != nullptr; }
  // Puts `atlas` (null: a new one on first use) in place of the glyph atlas and hands back the
  // one the scene had (null if none yet). Every item draws again, its text laid out over the new
  // atlas: a check compares a frame with the same frame over a fresh atlas this way.
  std::unique_ptr<TextAtlas> swap_text_atlas(std::unique_ptr<TextAtlas> atlas);
  Animator& animator() { return _animator; }
  Camera* camera() const { return _camera; }
  // The gui that serves this scene's widgets, if one was made over it (it links itself).
  Gui* gui() const { return _gui; }

  const Color& clear_color() const { return _clear; }
  void set_clear_color(const Color& c) {
    if (c == _clear) return;
    _clear = c;
    _changed = true;
  }
  // The logical canvas in units (see App::canvas_for).
  Vec2 view_size() const { return _view_size; }
  void set_view_size(Vec2 s) {
    if (s == _view_size) return;
    _view_size = s;
    _changed = true;
    view_resized.emit(s);
  }
  // The world rectangle in view (the current camera's, or the canvas itself).
  Rect visible_world_rect() const;
  // Output pixels per canvas unit, as the renderer last drew (text rasterises at this scale).
  float pixel_scale() const { return _pixel_scale; }
  void set_pixel_scale(float k);
  // Seconds of frame time since the scene was made.
  double time() const { return _time; }

  void update(double dt);
  void end_frame();

  // Whether the picture may differ from the last one built: an item moved, changed its looks or
  // its drawing, came or went; the camera, the view or the clear colour changed. Building a frame
  // clears it. A frame loop with nothing changed can skip drawing (a menu at rest).
  bool changed() const { return _changed; }
  void mark_changed() { _changed = true; }
  void clear_changed() { _changed = false; }

  // Every frame, after tweens and timers and before items update.
  Signal<double> frame;
  // The canvas changed size (the window was resized or turned): layouts follow its width.
  Signal<Vec2> view_resized;

 private:
  friend class Item;
  friend class Camera;
  friend class Gui;
  void _queue_free(Item* item);
  void _set_camera(Camera* c) {
    if (c != _camera) _changed = true;
    _camera = c;
  }
  void _update_tree(Item& item, double dt);

  Camera* _camera = nullptr;
  Animator _animator;
  std::vector<std::pair<std::weak_ptr<void>, Item*>> _free_queue;
  Color _clear{0, 0, 0, 1};
  Gui* _gui = nullptr;
  Vec2 _view_size{1280, 720};
  double _time = 0.0;
  float _pixel_scale = 1.0f;
  bool _changed = true;
  std::unique_ptr<TextAtlas> _text;
  std::unique_ptr<Item> _root;  // last: freed first, while the rest of the scene still exists
};

}  // namespace eng
