#pragma once
// The widgets' side of a scene: it lays out every widget tree once a frame (top-level widgets
// anchored to the screen), finds the widget under the pointer, keeps who holds each pointer, who
// is hovered and who has keyboard focus, and hands typed text to the focused widget. One gui
// serves one scene, which links back to it; widgets find it through their scene (`Gui::of`).
//
// Pointer events reach the topmost widget under the point (by layer, then z, then tree order)
// whose filter is not `Ignore`; touches and the mouse drive the same widgets. An event a widget
// stops is marked handled. Game code that reads the pointer beneath the widgets (a HUD's touch
// controls) listens to `beneath`, which hears every event only after the widgets have had it, with
// whether one of them took it: it never depends on who connected to the input first. The wheel
// climbs past widgets that stop the pointer until one takes it (a scroll area under its buttons).
//
// Keys and pads move keyboard focus among the navigable widgets (buttons, toggles, sliders,
// entries) of the topmost layer that has any, so an overlay keeps focus to itself: the arrows and
// the d-pad or left stick go to the nearest widget that way (by the widgets' rectangles on
// screen), Tab and Shift+Tab go round in tree order, Enter, Space and the pad's A press the
// focused widget (`Widget::activate`). A focused widget hears keys first (an entry keeps Left and
// Right for its caret, a slider moves). The first move while nothing has focus only puts focus
// on the screen's first widget (`Widget::set_nav_first`, else the first in tree order). Once keys
// or a pad are in use, a screen that comes up gets focus on its first widget by itself (on the
// widget of the same name as the one that had it, when a screen rebuilt its widgets); a press of
// the pointer ends that until the next key.
//
// Made over an App it listens to the app's input (keys, text, pointer, pads) and follows its
// window and safe area; made over a bare Scene (tests, tools) it is driven by hand through
// `pointer`, `text`, `key` and `pad`.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geom.h"
#include "engine/input.h"
#include "engine/pads.h"
#include "engine/signal.h"

namespace eng {

class App;
class Item;
class Scene;
class Theme;
class Widget;

class Gui {
 public:
  explicit Gui(Scene& scene);
  explicit Gui(App& app);
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  static Gui* of(const Scene& scene);
  Scene& scene() const { return _scene; }

  // The theme of every widget that has none of its own in its tree.
  void set_theme(const Theme* t) { _theme = t; }
  const Theme* theme() const { return _theme; }

  // Lays out every widget tree of the scene (runs by itself once a frame).
  void layout();
  // The running layout pass, counted from 1; 0 between passes. While one runs, each widget of the
  // scene works out its minimum size once and keeps it until the pass ends (containers ask for
  // their children's minimums many times over).
  unsigned long layout_pass() const { return _pass; }

  // Returns true when a widget took or stopped the event; `beneath` hears it next.
  bool pointer(const PointerEvent& e);
  // Every pointer event once the widgets are done with it, and whether a widget took it.
  Signal<const PointerEvent&, bool> beneath;
  void text(const std::string& utf8);
  // A key: the focused widget first, then navigation. True when something used it.
  bool key(const KeyEvent& e);
  // A pad's notice: the d-pad and the left stick move focus, A presses. True when used.
  bool pad(const PadEvent& e);

  enum class Nav { Up, Down, Left, Right, Next, Prev };
  // A d-pad held down moves again after this long, then at this pace (seconds).
  static constexpr double PAD_REPEAT_DELAY = 0.4;
  static constexpr double PAD_REPEAT_EVERY = 0.12;
  // Moves focus one step (see above); true when focus is on a widget afterwards.
  bool navigate(Nav n);
  // Presses the focused widget; true when it did something.
  bool activate();
  // The widgets focus moves among now, in tree order.
  std::vector<Widget*> nav_targets() const;
  // Keys or a pad were used since the last press of the pointer.
  bool navigating() const { return _navigating; }

  Widget* widget_at(Vec2 pos) const;
  Widget* hovered() const;
  Widget* focus() const;
  // Focus goes only to widgets that accept it; null clears it. Starts and stops the platform's
  // text input (and with it a phone's keyboard).
  void set_focus(Widget* w);
  // Drops every hold, hover and focus of `w` (it was disabled or is going away).
  void forget(Widget* w);

  // The window in pixels, its safe area (free of notches) in window pixels, and its size in
  // points (see App::window_points; none given: as many as its pixels).
  void set_display(Vec2 window_px, Rect safe_px, Vec2 window_pt = {}) {
    _window_px = window_px, _safe_px = safe_px, _window_pt = window_pt;
  }
  Vec2 window_pixels() const { return _window_px; }
  Vec2 window_points() const { return _window_pt.x > 0 ? _window_pt : _window_px; }
  // How many points of the window one unit of the canvas spans: what a finger and an eye get of
  // a unit. 1 for a 1280x720 desktop window, 0.5 for a phone of 740x360 CSS pixels, whatever
  // the device's pixel ratio; 1 while the window is not known.
  float points_per_unit() const;
  // On a touch screen nothing stays hovered once the finger lifts (set for phones).
  void set_touch_screen(bool on) { _touch_screen = on; }
  Rect safe_area() const { return _safe_px; }

 private:
  struct Link {
    Widget* w = nullptr;
    std::weak_ptr<void> life;
    Widget* get() const;
  };
  static Link _link(Widget* w);
  bool _to_widgets(const PointerEvent& e);
  void _set_hover(Widget* w);
  void _layout_tree(Item& item, bool under_widget);
  Widget* _first_target() const;
  void _repeat_held(double dt);
  // The d-pad direction held down, and the time until it moves again.
  struct Held {
    int slot = -1;
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    double wait = 0.0;
  };
  Held _held;
  // The name of the widget that had focus last and the scope it was in (see Widget::nav_name).
  std::string _focus_name;
  Link _focus_scope;

  Scene& _scene;
  App* _app = nullptr;
  Input* _input = nullptr;
  const Theme* _theme = nullptr;
  std::map<int, Link> _holds;  // by pointer id
  Link _hover;
  Link _focus;
  Vec2 _window_px{0, 0};
  Vec2 _window_pt{0, 0};
  Rect _safe_px;
  bool _touch_screen = false;
  bool _navigating = false;
  int _refocus_wait = 0;
  unsigned long _pass = 0;
  unsigned long _passes = 0;
  Tracker _tracker;
};

}  // namespace eng
