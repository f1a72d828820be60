#pragma once
// The world's camera. Its global position is the world point shown at the centre of the view; a
// zoom above 1 shows less of the world, bigger. Making a camera current hands it the view; when the
// current camera is freed the view falls back to showing the world from (0, 0) at zoom 1, with
// the world origin at the top-left corner.

#include "engine/item.h"

namespace eng {

class Camera : public Item {
 public:
  Camera() = default;
  ~Camera() override;

  Vec2 zoom() const { return _zoom; }
  void set_zoom(Vec2 z) {
    if (z == _zoom) return;
    _zoom = z;
    mark_changed();
  }
  void set_zoom(float z) { set_zoom(Vec2{z, z}); }
  // Becomes the scene's camera (now, or as soon as it enters a scene).
  void make_current();
  bool current() const;

  // World to canvas units for a view of `view_size` canvas units.
  Affine view_transform(Vec2 view_size) const;
  // The world rectangle the camera shows.
  Rect visible_rect(Vec2 view_size) const;

 protected:
  void scene_changed() override;

 private:
  Vec2 _zoom{1, 1};
  bool _wants_current = false;
};

}  // namespace eng
