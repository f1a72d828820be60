#pragma once
// The application: the window, the SDL renderer, the scene, input and the frame loop. One frame:
// poll events -> input notices -> scene update (tweens and timers, the frame notice, updating
// items) -> draw -> present -> free what was queued. The canvas is 720 units high and as wide as
// the window's aspect, at least 1280 wide (a 4:3 window gets 1280x960); the window scales it to
// its pixels, HiDPI included.
//
// It runs with the platform's accelerated renderer when there is one and falls back to the
// software renderer, which is what headless runs (SDL_VIDEODRIVER=dummy) use. A screenshot draws
// the current scene and writes it to a PNG file without presenting, so it works headless too.

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/geom.h"
#include "engine/image_queue.h"
#include "engine/input.h"
#include "engine/renderer.h"
#include "engine/scene.h"

namespace eng {

// Where the window sits and how big it is when it is not full screen, in window points, and
// whether it fills its display.
struct WindowPlacement {
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool operator==(const WindowPlacement&) const = default;
};

struct AppConfig {
  std::string title = "app";
  int width = 1280;
  int height = 720;
  // A position off every display (a monitor since unplugged) falls back to centred.
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  // Desktop full screen: the display's own mode, no mode switch.
  bool fullscreen = false;
  bool resizable = true;
  // The smallest window the player may make (0: no limit). A wanted size below it, a stored one
  // from a smaller screen, is raised to it.
  int min_width = 0;
  int min_height = 0;
  bool vsync = true;
  // Force the software renderer even with a display.
  bool software = false;
  // The desktop's name for the program: the X11 window class and the Wayland app id, by which a
  // desktop entry finds its windows. Empty keeps SDL's default (the program's file name); the
  // SDL_VIDEO_X11_WMCLASS and SDL_VIDEO_WAYLAND_WMCLASS variables still win.
  std::string app_id;
  // The device's pixels per point where the window cannot tell them: a tool that draws a phone's
  // canvas headless (its window is in pixels). 0: the window's own size is in points.
  float pixel_ratio = 0.0f;
};

class App {
 public:
  static constexpr float CANVAS_HEIGHT = 720.0f;
  static constexpr float CANVAS_MIN_WIDTH = 1280.0f;
  // The canvas for a window of `px` pixels: 720 units high and as wide as the window's aspect,
  // but never narrower than 1280 units (a window narrower than 16:9 gets a taller canvas).
  static Vec2 canvas_for(Vec2 px);

  // Null, with the reason in `error`, when SDL cannot give a window and a renderer.
  static std::unique_ptr<App> create(const AppConfig& cfg, std::string* error = nullptr);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Scene& scene() { return _scene; }
  Input& input() { return _input; }
  // The pictures read on workers; what arrived is handed over before each frame.
  ImageQueue& images() { return _images; }
  Renderer& renderer() { return *_renderer; }
  SDL_Window* window() const { return _window; }
  SDL_Renderer* sdl_renderer() const { return _sdl; }
  // "opengl", "software", ...
  std::string renderer_name() const;

  // Runs frames until quit() (or the window closes, or a back request that may quit), kept to
  // the display's rate (60 a second where that is unknown) by sleeping. A frame in which nothing
  // in the scene changed updates but does not draw.
  void run();
  // One frame with the given frame time (headless drivers, tests and the browser's animation
  // callback pick their own); it always draws, and is told to the frame observer.
  void frame(double dt);
  // Seconds between the display's refreshes (1/60 where the display does not say).
  double refresh_period() const;
  // What one frame of run() did: how long its work took (events, update, drawing and presenting,
  // without the sleep after it), whether it drew, and whether it also saved a screenshot (a
  // tool's cost, which no player's frame has).
  struct FrameReport {
    double work_ms = 0;
    bool drew = false;
    bool photo = false;
  };
  // Told after each frame of run() or frame(): a log of the slow frames.
  void set_frame_observer(std::function<void(const FrameReport&)> f) {
    _frame_observer = std::move(f);
  }
  void quit() { _quit = true; }
  bool quitting() const { return _quit; }

  // The canvas in units (720 high, or 1280 wide where the window is narrower than 16:9) and the
  // window in pixels.
  Vec2 canvas_size() const { return _scene.view_size(); }
  Vec2 window_pixels() const;
  // The window in points: a page's CSS pixels, a desktop's logical pixels (its pixels where the
  // desktop does not scale), what a finger and an eye measure by.
  Vec2 window_points() const;
  // The part of the window free of notches and rounded corners, in window pixels; on a desktop
  // the whole window.
  Rect safe_area() const;

  bool save_screenshot(const std::string& path, std::string* error = nullptr);

  // Desktop full screen on or off. F11 and Alt+Enter toggle it (those keys reach no scene).
  void set_fullscreen(bool on);
  bool fullscreen() const;
  // The window's place to remember: the last position and size it had while neither full screen
  // nor maximised.
  WindowPlacement placement() const;
  // The picture the desktop shows for the window (task bar, title bar). False, with the reason,
  // when the file cannot be read.
  bool set_icon(const std::string& png, std::string* error = nullptr);

 private:
  App() = default;
  void _sync_size();
  void _poll();
  // Returns whether it drew.
  bool _step(double dt, bool always_draw);

  SDL_Window* _window = nullptr;
  SDL_Renderer* _sdl = nullptr;
  float _pixel_ratio = 0.0f;
  std::unique_ptr<Renderer> _renderer;
  Scene _scene;
  Input _input;
  ImageQueue _images;
  bool _quit = false;
  bool _pads_on = false;
  std::function<void(const FrameReport&)> _frame_observer;
  bool _photo = false;
  // The window needs a fresh picture whatever the scene says (shown, exposed, resized).
  bool _must_draw = true;
  std::uint64_t _last_counter = 0;
  WindowPlacement _placed;
};

}  // namespace eng
