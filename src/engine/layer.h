#pragma once
// A screen-fixed layer: everything below it is drawn in canvas units, ignoring the camera, above
// or below other layers by its index. The world (the scene's root and all items outside layers)
// is layer 0; the game puts falling snow on 2, the race's interface on 5, menus on 10 and toasts on
// 20. A layer may sit anywhere in the tree and goes away with its parent; its own position,
// rotation and scale move the whole layer (a screen shake, say).

#include "engine/item.h"

namespace eng {

class Layer : public Item {
 public:
  explicit Layer(int index = 1) { _layer = index; }
  int index() const { return *_layer; }
  void set_index(int i) {
    _layer = i;
    mark_changed();
  }
};

}  // namespace eng
