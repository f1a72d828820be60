/*
 * Swaps the single screen child: the old one is hidden, made to ignore the pointer, dropped from
 * the Gui's hover and focus, and queued for freeing before the new one is added.
 */
#include "engine/ui/screen_host.h"

#include "engine/ui/gui.h"

namespace eng {

ScreenHost::ScreenHost() {
  set_full_rect();
  set_mouse_filter(MouseFilter::Ignore);
}

Widget* ScreenHost::set_screen(std::unique_ptr<Widget> screen) {
  if (_screen) {
    _screen->set_visible(false);
    _screen->set_mouse_filter(MouseFilter::Ignore);
    if (Gui* g = gui()) {
      // Holds, hover and focus anywhere inside the old screen end now.
      for (Widget* w : {g->hovered(), g->focus()}) {
        for (Item* p = w; p; p = p->parent())
          if (p == _screen) {
            g->forget(w);
            break;
          }
      }
    }
    _screen->queue_free();
    _screen = nullptr;
  }
  if (!screen) return nullptr;
  // A screen that already has anchors of its own keeps them.
  if (!screen->anchored()) screen->set_full_rect();
  _screen = add_widget(std::move(screen));
  return _screen;
}

}  // namespace eng
