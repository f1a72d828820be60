#include "engine/app.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/frame_pacer.h"
#include "engine/image.h"

namespace eng {

namespace {

// True when the middle of the window would lie on one of the displays (or it is to be centred).
bool on_a_display(const WindowPlacement& p) {
  if (p.x == int(SDL_WINDOWPOS_CENTERED) && p.y == int(SDL_WINDOWPOS_CENTERED)) return true;
  const SDL_Point mid{p.x + p.width / 2, p.y + p.height / 2};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) == 0 && SDL_PointInRect(&mid, &b)) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<App> App::create(const AppConfig& cfg, std::string* error) {
  auto fail = [&](const char* what) -> std::unique_ptr<App> {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  // Desktop mice must not turn into touches: the App makes touch 0 of the left button itself.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  if (!cfg.app_id.empty()) {
    setenv("SDL_VIDEO_X11_WMCLASS", cfg.app_id.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", cfg.app_id.c_str(), 0);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("SDL video");

  std::unique_ptr<App> app(new App());
  app->_pixel_ratio = cfg.pixel_ratio > 0 ? cfg.pixel_ratio : 0.0f;
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (cfg.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  WindowPlacement& p = app->_placed;
  const int min_w = std::max(0, cfg.min_width), min_h = std::max(0, cfg.min_height);
  p = {cfg.x, cfg.y, std::max({1, min_w, cfg.width}), std::max({1, min_h, cfg.height}),
       cfg.fullscreen};
  if (!on_a_display(p)) p.x = p.y = SDL_WINDOWPOS_CENTERED;
  app->_window = SDL_CreateWindow(cfg.title.c_str(), p.x, p.y, p.width, p.height, flags);
  if (!app->_window) return fail("window");
  if (min_w > 0 || min_h > 0) SDL_SetWindowMinimumSize(app->_window, min_w, min_h);
  if (!cfg.fullscreen) SDL_GetWindowPosition(app->_window, &p.x, &p.y);

  const char* driver = SDL_GetCurrentVideoDriver();
  const bool headless =
      driver && (std::string(driver) == "dummy" || std::string(driver) == "offscreen");
  if (!cfg.software && !headless) {
    Uint32 rf = SDL_RENDERER_ACCELERATED | (cfg.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    app->_sdl = SDL_CreateRenderer(app->_window, -1, rf);
  }
  if (!app->_sdl) app->_sdl = SDL_CreateRenderer(app->_window, -1, SDL_RENDERER_SOFTWARE);
  if (!app->_sdl) return fail("renderer");
  app->_renderer = std::make_unique<Renderer>(app->_sdl);
  app->_input.back_requested.connect([a = app.get()] {
    if (a->_input.quit_on_back()) a->quit();
  });
  // Without a controller subsystem (a platform that has none) the game runs on without pads.
  app->_pads_on = Pads::start_subsystem();
  app->_input.quit_requested.connect([a = app.get()] { a->quit(); });
  // SDL starts desktop text input at once; entries switch it on when they take focus.
  SDL_StopTextInput();
  app->_sync_size();
  app->_last_counter = SDL_GetPerformanceCounter();
  return app;
}

App::~App() {
  // Items may hold textures that outlive the renderer: the renderer frees its own GPU copies.
  _renderer.reset();
  _input.pads().close_all();
  if (_pads_on) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (_sdl) SDL_DestroyRenderer(_sdl);
  if (_window) SDL_DestroyWindow(_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::string App::renderer_name() const {
  SDL_RendererInfo info;
  if (_sdl && SDL_GetRendererInfo(_sdl, &info) == 0 && info.name) return info.name;
  return "none";
}

Vec2 App::window_pixels() const {
  int w = 0, h = 0;
  if (_sdl) SDL_GetRendererOutputSize(_sdl, &w, &h);
  return {float(w), float(h)};
}

Vec2 App::window_points() const {
  if (_pixel_ratio > 0) return window_pixels() / _pixel_ratio;
  int w = 0, h = 0;
  if (_window) SDL_GetWindowSize(_window, &w, &h);
  return {float(w), float(h)};
}

Rect App::safe_area() const {
  // SDL 2.26 reports no safe area on desktops; the whole window is safe there.
  Vec2 px = window_pixels();
  return {0, 0, px.x, px.y};
}

Vec2 App::canvas_for(Vec2 px) {
  if (px.x <= 0 || px.y <= 0) return {CANVAS_MIN_WIDTH, CANVAS_HEIGHT};
  // Wide windows keep the height and show more to the sides; narrower ones than 16:9 keep the
  // width and show more above and below, so nothing laid out for 16:9 is cut off at 4:3.
  if (px.x * CANVAS_HEIGHT >= px.y * CANVAS_MIN_WIDTH)
    return {CANVAS_HEIGHT * px.x / px.y, CANVAS_HEIGHT};
  return {CANVAS_MIN_WIDTH, CANVAS_MIN_WIDTH * px.y / px.x};
}

void App::_sync_size() {
  Vec2 px = window_pixels();
  if (px.x <= 0 || px.y <= 0) return;
  const Vec2 canvas = canvas_for(px);
  _scene.set_view_size(canvas);
  // Mouse coordinates come in window points, which differ from pixels on HiDPI screens.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(_window, &ww, &wh);
  _input.set_mapping({float(ww), float(wh)}, canvas);
}

void App::_poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          _sync_size();
          _must_draw = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          _must_draw = true;
          break;
        default:
          break;
      }
    } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
      _must_draw = true;
    }
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_MOVED ||
                                      e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      const Uint32 f = SDL_GetWindowFlags(_window);
      if ((f & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
        SDL_GetWindowPosition(_window, &_placed.x, &_placed.y);
        SDL_GetWindowSize(_window, &_placed.width, &_placed.height);
      }
    }
    if (e.type == SDL_KEYDOWN && !e.key.repeat &&
        (e.key.keysym.sym == SDLK_F11 ||
         (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) != 0))) {
      set_fullscreen(!fullscreen());
      continue;
    }
    _input.handle(e);
  }
}

void App::set_fullscreen(bool on) {
  if (on == fullscreen()) return;
  SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  _sync_size();
  _must_draw = true;
}

bool App::fullscreen() const {
  return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

WindowPlacement App::placement() const {
  WindowPlacement p = _placed;
  p.fullscreen = fullscreen();
  return p;
}

bool App::set_icon(const std::string& png, std::string* error) {
  SDL_Surface* s = IMG_Load(png.c_str());
  if (!s) {
    if (error) *error = png + ": " + IMG_GetError();
    return false;
  }
  SDL_SetWindowIcon(_window, s);
  SDL_FreeSurface(s);
  return true;
}

bool App::_step(double dt, bool always_draw) {
  _poll();
  _sync_size();
  if (_images.deliver()) _scene.mark_changed();
  _scene.update(dt);
  const bool draw = always_draw || _must_draw || _scene.changed();
  if (draw) {
    _renderer->draw(_scene);
    SDL_RenderPresent(_sdl);
    _must_draw = false;
  }
  _scene.end_frame();
  return draw;
}

void App::frame(double dt) {
  const std::uint64_t start = SDL_GetPerformanceCounter();
  _photo = false;
  _step(dt, true);
  if (_frame_observer) {
    const double ms = 1000.0 * double(SDL_GetPerformanceCounter() - start) /
                      double(SDL_GetPerformanceFrequency());
    _frame_observer({ms, true, _photo});
  }
}

double App::refresh_period() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(_window, &mode) == 0 && mode.refresh_rate >= 24)
    return 1.0 / double(mode.refresh_rate);
  return 1.0 / 60.0;
}

#ifndef __EMSCRIPTEN__
void App::run() {
  _last_counter = SDL_GetPerformanceCounter();
  const double freq = double(SDL_GetPerformanceFrequency());
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(_sdl, &info);
  FramePacer pacer(refresh_period(),
                   (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && renderer_name() != "software");
  auto seconds = [freq](std::uint64_t c) { return double(c) / freq; };
  while (!_quit) {
    std::uint64_t now = SDL_GetPerformanceCounter();
    // A long stall (a dragged window, a debugger) counts as one slow frame, not a leap.
    double dt = std::min(seconds(now - _last_counter), 0.1);
    _last_counter = now;
    _photo = false;
    const bool drew = _step(dt, false);
    const std::uint64_t done = SDL_GetPerformanceCounter();
    if (_frame_observer) _frame_observer({1000.0 * seconds(done - now), drew, _photo});
    const double wait = pacer.delay(seconds(now), seconds(done), drew);
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}
#endif

bool App::save_screenshot(const std::string& path, std::string* error) {
  _photo = true;
  _sync_size();
  // A photo shows every picture, however long it takes to read.
  _images.deliver(true);
  _renderer->draw(_scene);
  Vec2 px = window_pixels();
  const int w = int(px.x), h = int(px.y);
  if (w <= 0 || h <= 0) {
    if (error) *error = "no frame to save";
    return false;
  }
  std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
  if (SDL_RenderReadPixels(_sdl, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // The picture is a photo of the frame: keep it opaque whatever alpha the target holds.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return save_png(path, w, h, rgba.data(), error);
}

}  // namespace eng
