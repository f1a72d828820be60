/*
 * Registers the camera with its scene and derives the view from its global position and zoom.
 */
#include "engine/camera.h"

#include "engine/scene.h"

namespace eng {

Camera::~Camera() {
  if (scene() && scene()->camera() == this) scene()->_set_camera(nullptr);
}

void Camera::make_current() {
  _wants_current = true;
  if (scene()) scene()->_set_camera(this);
}

bool Camera::current() const {
  return scene() && scene()->camera() == this;
}

// Honours a `make_current()` that came before the camera had a scene.
void Camera::scene_changed() {
  if (scene() && _wants_current) scene()->_set_camera(this);
}

Affine Camera::view_transform(Vec2 view_size) const {
  Vec2 c = global_transform().apply(Vec2{});
  // Read right to left: camera point to the origin, zoom, then shift to the view's centre.
  return Affine::translate(view_size * 0.5f) * Affine::scaling(_zoom) * Affine::translate(-c);
}

Rect Camera::visible_rect(Vec2 view_size) const {
  Vec2 c = global_transform().apply(Vec2{});
  Vec2 half{view_size.x * 0.5f / _zoom.x, view_size.y * 0.5f / _zoom.y};
  return {c - half, half * 2.0f};
}

}  // namespace eng
