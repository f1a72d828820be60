/*
 * Turns SDL events into signals whose positions are in canvas units. `handle` offers each event to
 * the pads first and sorts the rest by type. Fingers and the left mouse button share one path:
 * `_touch_down`, `_touch_move` and `_touch_up` look up or claim a slot in `_touches`, update it,
 * then emit a pointer event followed by a touch event. Other mouse activity emits pointer events
 * alone. `_keys`, `_mouse` and the slots are updated before the matching signal, so a handler that
 * polls sees the new state.
 */
#include "engine/input.h"

namespace eng {

Input::Input() = default;

// A size with a zero or negative side is ignored and the previous one stays, which keeps
// `to_canvas` from dividing by zero.
void Input::set_mapping(Vec2 window_size, Vec2 canvas_size) {
  if (window_size.x > 0 && window_size.y > 0) _window = window_size;
  if (canvas_size.x > 0 && canvas_size.y > 0) _canvas = canvas_size;
}

// Each axis scales on its own: with a 2560x1440 window and a 1280x720 canvas, (640, 360) becomes
// (320, 180).
Vec2 Input::to_canvas(Vec2 p) const {
  return {p.x * _canvas.x / _window.x, p.y * _canvas.y / _window.y};
}

bool Input::key_down(SDL_Scancode sc) const {
  return sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES && _keys[std::size_t(sc)];
}

bool Input::touch_down(int index) const {
  return index >= 0 && index < MAX_TOUCHES && _touches[std::size_t(index)].down;
}

// A released slot keeps the point where its finger lifted until another press claims it; an index
// out of range gives the origin.
Vec2 Input::touch_pos(int index) const {
  return index >= 0 && index < MAX_TOUCHES ? _touches[std::size_t(index)].pos : Vec2{};
}

void Input::start_text_input() {
  _text_active = true;
  SDL_StartTextInput();
}

void Input::stop_text_input() {
  _text_active = false;
  SDL_StopTextInput();
}

// Only held slots count, because a released slot still carries its old finger id.
int Input::_find(std::int64_t finger) const {
  for (int i = 0; i < MAX_TOUCHES; ++i)
    if (_touches[std::size_t(i)].down && _touches[std::size_t(i)].finger == finger) return i;
  return -1;
}

// Does not look for a slot the finger already holds, so callers check `_find` first. The position
// is left for the caller to set.
int Input::_claim(std::int64_t finger) {
  for (int i = 0; i < MAX_TOUCHES; ++i) {
    Slot& s = _touches[std::size_t(i)];
    if (!s.down) {
      s.down = true;
      s.finger = finger;
      return i;
    }
  }
  return -1;  // more fingers than slots: the extra ones are ignored
}

void Input::_touch_down(std::int64_t finger, Vec2 pos) {
  // A second press from a finger already held would otherwise take another slot, and one release
  // would free only the first.
  if (_find(finger) >= 0) return;
  int i = _claim(finger);
  if (i < 0) return;
  _touches[std::size_t(i)].pos = pos;
  PointerEvent pe;
  pe.kind = PointerEvent::Kind::Down;
  pe.pos = pos;
  pe.touch = i;
  pe.pressed = true;
  pointer.emit(pe);
  touch_pressed.emit(TouchEvent{i, pos, {}});
}

void Input::_touch_move(std::int64_t finger, Vec2 pos) {
  int i = _find(finger);
  // Also drops the motion of fingers that found no free slot when they pressed.
  if (i < 0) return;
  // Taken before the stored position is overwritten: from (100, 50) to (104, 47) gives (4, -3).
  Vec2 rel = pos - _touches[std::size_t(i)].pos;
  _touches[std::size_t(i)].pos = pos;
  PointerEvent pe;
  pe.kind = PointerEvent::Kind::Motion;
  pe.pos = pos;
  pe.touch = i;
  pe.pressed = true;
  pointer.emit(pe);
  touch_dragged.emit(TouchEvent{i, pos, rel});
}

void Input::_touch_up(std::int64_t finger, Vec2 pos) {
  int i = _find(finger);
  if (i < 0) return;
  // Freed before the signals go out, so a handler already sees `touch_down` as false while
  // `touch_pos` gives the lifting point.
  _touches[std::size_t(i)].down = false;
  _touches[std::size_t(i)].pos = pos;
  PointerEvent pe;
  pe.kind = PointerEvent::Kind::Up;
  pe.pos = pos;
  pe.touch = i;
  pointer.emit(pe);
  touch_released.emit(TouchEvent{i, pos, {}});
}

void Input::_back() {
  back_requested.emit();
}

bool Input::handle(const SDL_Event& e) {
  if (_pads.handle(e)) return true;
  switch (e.type) {
    case SDL_QUIT:
      quit_requested.emit();
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      SDL_Scancode sc = e.key.keysym.scancode;
      // Same bounds as `key_down`. A scancode outside them is not stored, but the key signal below
      // still carries it.
      if (sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES) _keys[std::size_t(sc)] = down;
      key.emit(KeyEvent{sc, e.key.keysym.sym, down, e.key.repeat != 0, e.key.keysym.mod});
      // Auto-repeat is left out so that holding the key asks once. Listeners of `key` hear the
      // press before the back request.
      if (down && !e.key.repeat &&
          (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK ||
           e.key.keysym.sym == SDLK_AC_BACK))
        _back();
      return true;
    }
    case SDL_TEXTINPUT:
      text.emit(std::string(e.text.text));
      return true;
    case SDL_WINDOWEVENT:
      // Repeats are not filtered: losing focus and being minimised each emit false, so a listener
      // can get the same value twice running.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
          e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        focus_changed.emit(false);
        return true;
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        focus_changed.emit(true);
        return true;
      }
      return false;
    case SDL_APP_WILLENTERBACKGROUND:
      focus_changed.emit(false);
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      focus_changed.emit(true);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // a finger's copy: the finger came too
      Vec2 pos = to_canvas({float(e.button.x), float(e.button.y)});
      _mouse = pos;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // The left button goes through the slots, so its release emits nothing if its press found
      // none free. Other buttons keep touch at -1 and emit no touch signal.
      if (e.button.button == SDL_BUTTON_LEFT) {
        if (down)
          _touch_down(MOUSE_FINGER, pos);
        else
          _touch_up(MOUSE_FINGER, pos);
        return true;
      }
      PointerEvent pe;
      pe.kind = down ? PointerEvent::Kind::Down : PointerEvent::Kind::Up;
      pe.pos = pos;
      pe.button = e.button.button;
      pe.pressed = down;
      pointer.emit(pe);
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      Vec2 pos = to_canvas({float(e.motion.x), float(e.motion.y)});
      _mouse = pos;
      if (_find(MOUSE_FINGER) >= 0) {
        _touch_move(MOUSE_FINGER, pos);
      } else {
        PointerEvent pe;  // hovering
        pe.kind = PointerEvent::Kind::Motion;
        pe.pos = pos;
        // The left button can be down here without a slot, when fingers held all of them at its
        // press.
        pe.pressed = (e.motion.state & SDL_BUTTON_LMASK) != 0;
        pointer.emit(pe);
      }
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
      PointerEvent pe;
      pe.kind = PointerEvent::Kind::Wheel;
      // Uses the position kept from the last mouse button or motion event.
      pe.pos = _mouse;
      pe.wheel = {e.wheel.preciseX, e.wheel.preciseY};
      pointer.emit(pe);
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;  // the mouse's copy
      // SDL gives finger positions as fractions of the window, so they scale by the canvas
      // directly: (0.5, 0.25) on 1280x720 is (640, 180).
      Vec2 pos{e.tfinger.x * _canvas.x, e.tfinger.y * _canvas.y};
      if (e.type == SDL_FINGERDOWN) {
        _touched = true;
        _touch_down(e.tfinger.fingerId, pos);
      } else if (e.type == SDL_FINGERUP) {
        _touch_up(e.tfinger.fingerId, pos);
      } else {
        _touch_move(e.tfinger.fingerId, pos);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace eng
