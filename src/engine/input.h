#pragma once
// Input, turned into the game's terms. Positions are in canvas units (720 high). Touches arrive
// with a small index (0 for the first finger down, then the lowest free one); on a desktop the
// left mouse button is touch 0 (press, motion while held, release). SDL's copies of one kind of
// event made from the other (mouse from touch, touch from mouse) are dropped, so nothing arrives
// twice. Keys are read by position (scancodes), so W-A-S-D sits in the same place on any layout.
//
// Pointer events are the raw material for widgets: every press, release, motion and wheel turn of
// the mouse or a finger, with a `handled` flag that the first taker sets so the others can skip
// the event. Game controllers are kept by `pads()` (their events arrive through `handle` too).
// The platform's back request (Escape, Android's back key) is a notice; unless
// `set_quit_on_back(false)` is called it also quits the application.

#include <SDL2/SDL.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "engine/geom.h"
#include "engine/pads.h"
#include "engine/signal.h"

namespace eng {

struct TouchEvent {
  int index = 0;
  Vec2 pos;
  Vec2 relative;  // movement since the last event of this touch (drags)
};

struct PointerEvent {
  enum class Kind { Down, Up, Motion, Wheel };
  Kind kind = Kind::Motion;
  Vec2 pos;
  int button = 1;        // 1 left (and every touch), 2 middle, 3 right
  int touch = -1;        // touch index, or -1 for a mouse that is not acting as touch 0
  bool pressed = false;  // a button or finger is down (for Motion)
  Vec2 wheel;            // for Wheel
  mutable bool handled = false;
};

struct KeyEvent {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  SDL_Keycode key = SDLK_UNKNOWN;
  bool down = true;
  bool repeat = false;
  std::uint16_t mods = 0;
};

class Input {
 public:
  Input();

  // How window pixels (mouse) map to canvas units; the App keeps this in step with the window.
  void set_mapping(Vec2 window_size, Vec2 canvas_size);
  Vec2 to_canvas(Vec2 window_point) const;

  // Feeds one SDL event. Returns true when it was an input event.
  bool handle(const SDL_Event& e);

  bool key_down(SDL_Scancode sc) const;
  // Touches currently held, by index.
  bool touch_down(int index) const;
  Vec2 touch_pos(int index) const;
  Vec2 mouse_pos() const { return _mouse; }
  // Whether a finger (not the mouse acting as touch 0) has touched the screen this run: the
  // player here plays by touch.
  bool touched() const { return _touched; }

  void set_quit_on_back(bool on) { _quit_on_back = on; }
  bool quit_on_back() const { return _quit_on_back; }
  // Text entry: between start and stop the platform sends typed text (and may show a keyboard).
  void start_text_input();
  void stop_text_input();
  bool text_input_active() const { return _text_active; }

  Pads& pads() { return _pads; }
  const Pads& pads() const { return _pads; }

  Signal<const TouchEvent&> touch_pressed;
  Signal<const TouchEvent&> touch_released;
  Signal<const TouchEvent&> touch_dragged;
  Signal<const PointerEvent&> pointer;
  Signal<const KeyEvent&> key;
  Signal<const std::string&> text;  // UTF-8, as typed
  Signal<> back_requested;
  // The window or the platform asks to close.
  Signal<> quit_requested;
  // False when the window loses the keyboard focus or is minimised, or a phone app goes to the
  // background; true when it comes back.
  Signal<bool> focus_changed;

  static constexpr int MAX_TOUCHES = 10;

 private:
  int _claim(std::int64_t finger);
  int _find(std::int64_t finger) const;
  void _touch_down(std::int64_t finger, Vec2 pos);
  void _touch_move(std::int64_t finger, Vec2 pos);
  void _touch_up(std::int64_t finger, Vec2 pos);
  void _back();

  // The mouse holds a slot under this id; SDL's finger ids are the devices' own numbers.
  static constexpr std::int64_t MOUSE_FINGER = INT64_MIN;
  struct Slot {
    bool down = false;
    std::int64_t finger = 0;
    Vec2 pos;
  };
  std::array<Slot, MAX_TOUCHES> _touches{};
  Vec2 _window{1280, 720};
  Vec2 _canvas{1280, 720};
  Vec2 _mouse;
  bool _quit_on_back = true;
  bool _text_active = false;
  bool _touched = false;
  std::array<bool, SDL_NUM_SCANCODES> _keys{};
  Pads _pads;
};

}  // namespace eng
