#pragma once
// The base of every user-interface widget: a scene item with a rectangle (its position is the
// top-left corner, in its parent's units), a minimum size, how it behaves in a container (fill or
// keep its minimum, expand to share spare room), anchors that place it inside a parent that is
// not a container (the full rect of a screen, say), a pointer filter and a theme link.
//
// Layout runs top-down once a frame (see Gui): a widget's parent sets its rectangle, then the
// widget's `layout()` places its own children. A plain widget places widget children that have
// anchors and leaves the others where they are, grown to their minimum size; containers override
// `layout()`. Minimum sizes flow bottom-up through `min_size()`.
//
// Pointer events reach the topmost widget under the pointer whose filter is not `Ignore`. A widget
// that accepts a press holds the pointer until the release. `Stop` keeps an event from going
// further; `Pass` hands an event the widget did not accept to its parent widgets.

#include <memory>
#include <string>

#include "engine/input.h"
#include "engine/item.h"
#include "engine/ui/theme.h"

namespace eng {

class Gui;

enum class MouseFilter { Stop, Pass, Ignore };

// Where a widget goes in the slot a container gives it along one axis.
enum class Align { Fill, Begin, Center, End };

// A pointer event in the receiving widget's own units.
struct UiPointer {
  PointerEvent::Kind kind = PointerEvent::Kind::Motion;
  Vec2 pos;     // local to the widget
  Vec2 global;  // in its layer's units
  int id = -1;  // touch index, -1 for a hovering mouse
  bool pressed = false;
  Vec2 wheel;
  bool inside = false;  // the point lies within the widget's rectangle
};

class Widget : public Item {
 public:
  Widget();
  ~Widget() override;

  // A child widget made elsewhere (a kit factory), added under this one; returns it typed.
  template <class T>
  T* add_widget(std::unique_ptr<T> w) {
    T* raw = w.get();
    add_child(std::move(w));
    return raw;
  }

  // --- rectangle -----------------------------------------------------------------------------
  Vec2 size() const { return _size; }
  void set_size(Vec2 s);
  Rect rect() const { return {position(), _size}; }
  void set_rect(const Rect& r);
  // The widget's own rectangle in its own units: (0, 0, size).
  Rect local_rect() const { return {{}, _size}; }
  bool has_point(Vec2 local) const { return local_rect().contains(local); }

  // --- minimum size and flags --------------------------------------------------------------
  // The caller's minimum; the widget is never smaller than this nor than its content needs.
  void set_min_size(Vec2 s) { _custom_min = s; }
  Vec2 custom_min_size() const { return _custom_min; }
  Vec2 min_size() const;
  void set_h_flags(Align a, bool expand = false) { _h_align = a, _h_expand = expand; }
  void set_v_flags(Align a, bool expand = false) { _v_align = a, _v_expand = expand; }
  Align h_align() const { return _h_align; }
  Align v_align() const { return _v_align; }
  bool h_expand() const { return _h_expand; }
  bool v_expand() const { return _v_expand; }

  // --- anchors -------------------------------------------------------------------------------
  // Fractions of the parent's rectangle (0 left/top, 1 right/bottom) plus offsets in units. Only
  // used when the parent is not a container: a top-level widget anchors to the screen.
  void set_anchors(float l, float t, float r, float b);
  void set_offsets(float l, float t, float r, float b);
  // Covers the parent's rectangle exactly.
  void set_full_rect();
  bool anchored() const { return _anchored; }
  // The rectangle the anchors give inside a parent of size `parent`.
  Rect anchored_rect(Vec2 parent) const;

  // --- input ---------------------------------------------------------------------------------
  void set_mouse_filter(MouseFilter f) { _filter = f; }
  MouseFilter mouse_filter() const { return _filter; }
  // Greyed out and deaf to the pointer (buttons, entries, sliders).
  void set_disabled(bool on);
  bool disabled() const { return _disabled; }
  bool hovered() const { return _hovered; }
  bool has_focus() const { return _focused; }
  // Asks the gui for keyboard focus (only widgets that accept focus or navigation get it).
  void grab_focus();
  void release_focus();

  // --- keyboard and controller navigation --------------------------------------------------
  // Whether arrows, Tab or a pad may bring focus here: widgets of a kind that can be pressed or
  // set without a pointer (buttons, toggles, sliders, entries), enabled, and not taken out of
  // the round by their owner (`set_navigable(false)`).
  bool navigable() const { return _nav && !_disabled && takes_nav(); }
  void set_navigable(bool on) { _nav = on; }
  // Focus lands here first when keys or a pad start moving it on this screen.
  void set_nav_first(bool on) { _nav_first = on; }
  bool nav_first() const { return _nav_first; }
  // What tells this widget from its neighbours to a player (a button's text): when a screen
  // (a widget marked as a scope of focus) rebuilds its widgets, focus goes back to the new one
  // of the same name; on another screen a name means nothing.
  virtual std::string nav_name() const { return {}; }
  void set_nav_scope(bool on) { _nav_scope = on; }
  bool nav_scope() const { return _nav_scope; }

  // --- theme ---------------------------------------------------------------------------------
  void set_theme(const Theme* t) { _theme = t, queue_redraw(); }
  const Theme* own_theme() const { return _theme; }
  // This widget's theme, else the nearest ancestor's, else the fallback.
  const Theme& theme() const;

  // The gui that serves this widget's scene, if any.
  Gui* gui() const;
  // Points of the window per unit (Gui::points_per_unit; 1 without a gui).
  float points_per_unit() const;
  // Whether presses are what this widget is for (buttons, toggles, sliders, entries): it is then
  // never smaller than the theme's least touch size.
  virtual bool touch_target() const { return takes_nav(); }

  // Places the children; called by the gui once a frame after this widget got its rectangle.
  virtual void layout();

  // --- for the gui -------------------------------------------------------------------------
  // Returns true when the widget takes the event (a press it takes makes it hold the pointer).
  virtual bool pointer_input(const UiPointer& /*e*/) { return false; }
  // A widget above may take over a drag that started on a child (a scroll area): returning true
  // moves the hold of the pointer to this widget.
  virtual bool intercept_drag(const UiPointer& /*e*/) { return false; }
  // A widget below this one took a press (in this widget's units); scroll areas note where a
  // drag may start.
  virtual void child_pressed(const UiPointer& /*e*/) {}
  // Keyboard focus went to `w`, somewhere below this widget (a scroll area brings it into view).
  virtual void child_focused(Widget& /*w*/) {}
  // The pointer this widget held went to someone else (or the widget was disabled).
  virtual void pointer_cancelled() {}
  // Whether a press of the pointer gives it keyboard focus (entries).
  virtual bool accepts_focus() const { return false; }
  // Whether it takes typed text while focused (the platform's text input runs then).
  virtual bool takes_text() const { return false; }
  // Enter, Space or a pad's A while it has focus; true when it did something.
  virtual bool activate() { return false; }
  virtual void text_input(const std::string& /*utf8*/) {}
  virtual bool key_input(const KeyEvent& /*e*/) { return false; }

 protected:
  // What the content needs, before the caller's minimum.
  virtual Vec2 content_min_size() const { return {}; }
  virtual void hover_changed() { queue_redraw(); }
  virtual void focus_changed() { queue_redraw(); }
  virtual void disabled_changed() { queue_redraw(); }
  // The rectangle changed size.
  virtual void resized() { queue_redraw(); }
  // Whether this kind of widget can be reached by navigation (see `navigable`).
  virtual bool takes_nav() const { return false; }
  // The theme's focus ring around the widget, while it has focus.
  void draw_focus_ring(Canvas& c) const;
  // Puts a child widget in `slot` following its flags (containers use this).
  static void fit_child(Widget& child, const Rect& slot);

 private:
  friend class Gui;
  void _set_hovered(bool on);
  void _set_focused(bool on);

  Vec2 _size;
  Vec2 _custom_min;
  mutable Vec2 _min_cache;
  mutable unsigned long _min_pass = 0;
  Align _h_align = Align::Fill;
  Align _v_align = Align::Fill;
  bool _h_expand = false;
  bool _v_expand = false;
  bool _anchored = false;
  float _anchor[4] = {0, 0, 0, 0};
  float _offset[4] = {0, 0, 0, 0};
  MouseFilter _filter = MouseFilter::Stop;
  bool _disabled = false;
  bool _hovered = false;
  bool _focused = false;
  bool _nav = true;
  bool _nav_first = false;
  bool _nav_scope = false;
  const Theme* _theme = nullptr;
};

// The child widgets of `item`, in order (items that are not widgets are skipped).
template <class Fn>
void for_each_child_widget(Item& item, Fn&& fn) {
  for (auto& c : item.children())
    if (auto* w = dynamic_cast<Widget*>(c.get())) fn(*w);
}

}  // namespace eng
