// The application headless: window, canvas size, screenshot, system helpers, images.
#include "engine/app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/image.h"
#include "engine/item.h"
#include "engine/system.h"
#include "engine/vibrator.h"

namespace fs = std::filesystem;

namespace {
// The process id in the folder name keeps test runs in parallel apart. Only the parent folder is
// created, not the returned path itself.
fs::path scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("tavro_engine_test_" + std::to_string(getpid())) / name;
  fs::create_directories(p.parent_path());
  return p;
}
}  // namespace

TEST(App, HeadlessFrameAndScreenshot) {
  eng::AppConfig cfg;
  cfg.width = 320;
  cfg.height = 180;
  std::string err;
  auto app = eng::App::create(cfg, &err);
  ASSERT_TRUE(app) << err;
  EXPECT_FLOAT_EQ(app->canvas_size().y, 720.0f);
  EXPECT_NEAR(app->canvas_size().x, 1280.0f, 0.01f);  // 16:9
  // The safe area is in window pixels, not in canvas units.
  EXPECT_EQ(app->safe_area(), (eng::Rect{0, 0, 320, 180}));
  app->scene().set_clear_color(eng::Color{0, 0, 1, 1});
  eng::Item* it = app->scene().root().add();
  // The canvas has 4 units per pixel here (720 / 180), so this covers 160 x 90 pixels of the
  // window.
  it->set_draw([](eng::Canvas& c) { c.rect({0, 0, 640, 360}, eng::Color{1, 0, 0, 1}); });
  app->frame(1.0 / 60);
  fs::path shot = scratch("shot.png");
  ASSERT_TRUE(app->save_screenshot(shot.string(), &err)) << err;
  auto img = eng::try_load_image(shot.string());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 320);
  EXPECT_EQ(img->height(), 180);
  // Reads the red byte alone: 255 inside the rectangle, 0 on the blue clear colour outside it.
  auto px = [&](int x, int y) { return img->pixels()[std::size_t(y * 320 + x) * 4 + 0]; };
  EXPECT_EQ(px(10, 10), 255);  // the rectangle: a quarter of the canvas = a quarter of the window
  EXPECT_EQ(px(300, 170), 0);
}

// The switch is read when the request arrives, so it can be flipped at any time without connecting
// anything again.
TEST(App, BackRequestQuitsUnlessSwitchedOff) {
  auto app = eng::App::create({});
  ASSERT_TRUE(app);
  app->input().set_quit_on_back(false);
  app->input().back_requested.emit();
  EXPECT_FALSE(app->quitting());
  app->input().set_quit_on_back(true);
  app->input().back_requested.emit();
  EXPECT_TRUE(app->quitting());
}

// Zeroing the event leaves its repeat count at 0, so it is a fresh press and not an auto-repeat.
SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  return e;
}

TEST(App, F11AndAltEnterToggleFullScreenAndReachNoScene) {
  auto app = eng::App::create({});
  ASSERT_TRUE(app);
  int keys = 0;
  eng::Tracker t;
  app->input().key.connect(t, [&](const eng::KeyEvent&) { ++keys; });
  ASSERT_FALSE(app->fullscreen());
  struct Case {
    SDL_Event e;
    bool fullscreen;
  };
  // The order matters: all cases run on one app, and each toggles the state that the one before it
  // left, so on and off alternate.
  const Case cases[] = {
      {key_down(SDLK_F11), true},
      {key_down(SDLK_F11), false},
      {key_down(SDLK_RETURN, KMOD_LALT), true},
      {key_down(SDLK_RETURN, KMOD_RALT), false},
  };
  for (const Case& c : cases) {
    // SDL_PushEvent takes a non-const pointer, so the const case is copied first.
    SDL_Event e = c.e;
    SDL_PushEvent(&e);
    app->frame(1.0 / 60);
    EXPECT_EQ(app->fullscreen(), c.fullscreen);
    EXPECT_EQ(app->placement().fullscreen, c.fullscreen);
  }
  // The shortcuts were consumed before the key signal; plain Enter below shows that the same
  // connection does receive keys.
  EXPECT_EQ(keys, 0);
  SDL_Event enter = key_down(SDLK_RETURN);  // Enter alone is a key like any other
  SDL_PushEvent(&enter);
  app->frame(1.0 / 60);
  EXPECT_FALSE(app->fullscreen());
  EXPECT_EQ(keys, 1);
}

TEST(App, StartsWhereItWasLeftUnlessThatIsOffEveryDisplay) {
  SDL_Rect display{};
  {
    // The display bounds can be read only while SDL's video is running, so a short-lived app is
    // opened for that and closed before the real one.
    auto probe = eng::App::create({});
    ASSERT_TRUE(probe);
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  }
  eng::AppConfig cfg;
  cfg.width = 400;
  cfg.height = 300;
  cfg.x = display.x + 20;
  cfg.y = display.y + 30;
  auto app = eng::App::create(cfg);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->placement(), (eng::WindowPlacement{cfg.x, cfg.y, 400, 300, false}));
  // Closed by hand first: a plain assignment would create the new app while the old one was still
  // alive.
  app.reset();
  cfg.x = display.x + display.w + 5000;  // a monitor since unplugged
  app = eng::App::create(cfg);
  ASSERT_TRUE(app);
  const eng::WindowPlacement p = app->placement();
  // A position off every display is dropped and the window is centred on the first one: on a
  // display 1920 wide, x is (1920 - 400) / 2 = 760 from its left edge.
  EXPECT_EQ(p.x, display.x + (display.w - 400) / 2);
  EXPECT_EQ(p.y, display.y + (display.h - 300) / 2);
  app.reset();
  cfg.fullscreen = true;
  app = eng::App::create(cfg);
  ASSERT_TRUE(app);
  EXPECT_TRUE(app->fullscreen());
  // In full screen the placement keeps the windowed size instead of the display's, so leaving full
  // screen has a size to return to.
  EXPECT_EQ(app->placement().width, 400) << "the size to go back to";
}

TEST(App, NeverSmallerThanItsMinimumWhateverItIsAskedFor) {
  struct Case {
    int w, h;  // asked for (a stored size from another screen, say)
    int want_w, want_h;
  };
  // Each side is raised on its own: 800 x 600 becomes 854 x 600, with the height untouched, and
  // 1280 x 400 becomes 1280 x 480. A size above the minimum passes unchanged.
  const Case cases[] = {
      {320, 240, 854, 480}, {800, 600, 854, 600}, {1280, 400, 1280, 480}, {1600, 900, 1600, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    eng::AppConfig cfg;
    cfg.width = c.w;
    cfg.height = c.h;
    cfg.min_width = 854;
    cfg.min_height = 480;
    auto app = eng::App::create(cfg);
    ASSERT_TRUE(app);
    int w = 0, h = 0;
    SDL_GetWindowSize(app->window(), &w, &h);
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
    EXPECT_EQ(app->placement().width, c.want_w) << "the size kept for the next start";
    EXPECT_EQ(app->placement().height, c.want_h);
    SDL_GetWindowMinimumSize(app->window(), &w, &h);
    EXPECT_EQ(w, 854);
    EXPECT_EQ(h, 480);
    // Dragged smaller, it stops at the minimum, and that is what it remembers.
    SDL_SetWindowSize(app->window(), 400, 300);
    // A frame lets the app handle the resize before its placement is read.
    app->frame(1.0 / 60);
    SDL_GetWindowSize(app->window(), &w, &h);
    EXPECT_EQ(w, 854);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(app->placement().width, 854);
    EXPECT_EQ(app->placement().height, 480);
  }
}

// load_image hands back a usable picture and complains in one line, while try_load_image reports
// the same failure as null. The second call comes after the capture has ended, so its output is
// not part of the count.
TEST(Images, MissingFileGivesAPlaceholderAndOneMessage) {
  testing::internal::CaptureStderr();
  auto t = eng::load_image("/nonexistent/picture.png");
  std::string msg = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(t);
  EXPECT_GT(t->width(), 0);
  EXPECT_NE(msg.find("/nonexistent/picture.png"), std::string::npos);
  EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1);
  EXPECT_EQ(eng::try_load_image("/nonexistent/picture.png"), nullptr);
}

TEST(Images, PngRoundTripKeepsPixels) {
  // The alphas differ on purpose. If colours were multiplied by alpha on the way, the third pixel
  // (0, 0, 255, 0) would lose its blue and the last one would change too.
  std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
  fs::path p = scratch("tiny.png");
  ASSERT_TRUE(eng::save_png(p.string(), 2, 2, px.data()));
  auto t = eng::try_load_image(p.string());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->pixels(), px);
}

TEST(Images, WebPLoads) {
  // A lossless 2 x 2 WebP: red, green / blue, white.
  const unsigned char webp[] = {0x52, 0x49, 0x46, 0x46, 0x2c, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42,
                                0x50, 0x56, 0x50, 0x38, 0x4c, 0x1f, 0x00, 0x00, 0x00, 0x2f, 0x01,
                                0x40, 0x00, 0x00, 0x1f, 0x20, 0x10, 0x48, 0xde, 0x1f, 0x3a, 0x8d,
                                0xf9, 0x17, 0x10, 0x14, 0xfc, 0x1f, 0xdd, 0xfc, 0x47, 0x64, 0x0f,
                                0xe0, 0x06, 0x0c, 0x11, 0xfd, 0x0f, 0x01, 0x00};
  fs::path p = scratch("tiny.webp");
  {
    std::FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(webp, 1, sizeof webp, f);
    // Closing flushes the buffered bytes; without it the loader could find an incomplete file.
    std::fclose(f);
  }
  std::string err;
  auto t = eng::try_load_image(p.string(), &err);
  ASSERT_TRUE(t) << err;
  ASSERT_EQ(t->width(), 2);
  const auto& px = t->pixels();
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{255, 0, 0, 255}));
  // Rows are 2 pixels of 4 bytes, so byte 8 begins the second row, at the blue pixel.
  EXPECT_EQ((std::vector<int>{px[8], px[9], px[10]}), (std::vector<int>{0, 0, 255}));
}

TEST(System, DirsEnvVersionClock) {
  // scratch() creates neither "a" nor anything below it, so make_dirs has three levels to make.
  fs::path deep = scratch("a") / "b" / "c";
  EXPECT_TRUE(eng::make_dirs(deep.string()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(eng::make_dirs(deep.string()));  // already there is fine
  EXPECT_FALSE(eng::make_dirs(""));
  setenv("TAVRO_ENGINE_TEST_VAR", "", 1);
  // A variable set to nothing is a value, distinct from one that is not set.
  EXPECT_EQ(eng::env("TAVRO_ENGINE_TEST_VAR"), std::optional<std::string>(""));
  EXPECT_EQ(eng::env("TAVRO_ENGINE_TEST_UNSET_VAR"), std::nullopt);
  EXPECT_EQ(eng::version(), TAVRO_TEST_VERSION);
  std::uint64_t t0 = eng::ticks_ms();
  EXPECT_GE(eng::ticks_ms(), t0);
  EXPECT_FALSE(eng::is_mobile());
  eng::Vibrator().buzz(50);  // nothing on a desktop, and no crash
  // Three levels up from a/b/c is the per-process folder, so this also removes the pictures of the
  // other tests. scratch() makes it again when asked.
  fs::remove_all(deep.parent_path().parent_path().parent_path());
}

TEST(App, RunLoopUpdatesFreesAndStopsOnQuit) {
  auto app = eng::App::create({});
  ASSERT_TRUE(app);
  int frames = 0;
  app->scene().frame.connect([&](double dt) {
    EXPECT_GE(dt, 0.0);
    // However long a real frame takes, scenes are not given a step above 0.1 s.
    EXPECT_LE(dt, 0.1);
    ++frames;
  });
  eng::Item* doomed = app->scene().root().add();
  // Watches the item without keeping it alive, since `doomed` must not be touched once it is
  // freed.
  std::weak_ptr<void> life = doomed->tracker().life();
  // The item asks for its own removal from inside its callback. Quitting at 0.1 s leaves the loop
  // frames in which to carry it out.
  doomed->after(0.02, [doomed] { doomed->queue_free(); });
  app->scene().root().after(0.1, [&] { app->quit(); });
  app->run();
  EXPECT_GE(frames, 3);
  EXPECT_TRUE(life.expired());
}

TEST(App, TheCanvasKeepsItsHeightWhenWideAndItsWidthWhenNarrow) {
  struct Case {
    eng::Vec2 px, canvas;
  };
  // At 16:9 or wider the height stays 720: 2400 x 1080 gives 2400 * 720 / 1080 = 1600. Narrower,
  // the width stays 1280: 1024 x 768 gives 768 * 1280 / 1024 = 960. 854 x 480 is a hair wider than
  // 16:9, hence 1281. An empty window gets the standard canvas instead of a division by zero.
  const Case cases[] = {{{1280, 720}, {1280, 720}},     {{2400, 1080}, {1600, 720}},
                        {{1600, 720}, {1600, 720}},     {{1024, 768}, {1280, 960}},
                        {{800, 600}, {1280, 960}},      {{854, 480}, {1281, 720}},
                        {{600, 800}, {1280, 1706.67f}}, {{0, 0}, {1280, 720}}};
  for (const Case& c : cases) {
    const eng::Vec2 got = eng::App::canvas_for(c.px);
    EXPECT_NEAR(got.x, c.canvas.x, 0.5f) << c.px.x << "x" << c.px.y;
    EXPECT_NEAR(got.y, c.canvas.y, 0.5f) << c.px.x << "x" << c.px.y;
  }
}
