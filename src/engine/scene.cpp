#include "engine/scene.h"

#include "engine/camera.h"

namespace eng {

Scene::Scene() : _root(std::make_unique<Item>()) {
  _root->_set_scene(this);
}

Scene::~Scene() {
  _animator.clear();
  _root.reset();
  _camera = nullptr;
}

TextAtlas& Scene::text_atlas() {
  if (!_text) {
    _text = std::make_unique<TextAtlas>();
    _text->set_raster_scale(_pixel_scale);
  }
  return *_text;
}

std::unique_ptr<TextAtlas> Scene::swap_text_atlas(std::unique_ptr<TextAtlas> atlas) {
  std::swap(atlas, _text);
  if (_text) _text->set_raster_scale(_pixel_scale);
  std::vector<Item*> todo{_root.get()};
  while (!todo.empty()) {
    Item* it = todo.back();
    todo.pop_back();
    it->queue_redraw();
    for (const auto& c : it->children()) todo.push_back(c.get());
  }
  _changed = true;
  return atlas;
}

void Scene::set_pixel_scale(float k) {
  if (!(k > 0.0f)) return;
  _pixel_scale = k;
  if (_text) _text->set_raster_scale(k);
}

Rect Scene::visible_world_rect() const {
  if (_camera) return _camera->visible_rect(_view_size);
  return {Vec2{}, _view_size};
}

void Scene::update(double dt) {
  if (!(dt >= 0.0)) dt = 0.0;
  _time += dt;
  _animator.update(dt);
  frame.emit(dt);
  _update_tree(*_root, dt);
}

void Scene::_update_tree(Item& item, double dt) {
  if (item._free_queued) return;
  if (item._updating) item.update(dt);
  // Index loop: an update may add children; freeing waits for the end of the frame.
  for (std::size_t i = 0; i < item._children.size(); ++i) _update_tree(*item._children[i], dt);
}

void Scene::_queue_free(Item* item) {
  _free_queue.emplace_back(item->tracker().life(), item);
}

void Scene::end_frame() {
  // Freeing one item may free others queued after it (its children): check each one's life.
  while (!_free_queue.empty()) {
    auto queue = std::move(_free_queue);
    _free_queue.clear();
    for (auto& [life, item] : queue) {
      if (life.expired() || item == _root.get()) continue;
      item->detach();  // the returned owner frees it here
    }
  }
}

}  // namespace eng
