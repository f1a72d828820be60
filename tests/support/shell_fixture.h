#pragma once
// Test support for the shell and its screens: a scene with a gui and no window, the kit's assets,
// a throwaway settings folder, a relay client pointed at a port where nothing listens (or at a
// test relay), and short-hands that find a button by its text and press it as a finger would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/main_shell.h"
#include "engine/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "services/net.h"
#include "services/settings.h"
#include "support/net_pump.h"
#include "support/test_assets.h"
#include "ui/main_menu.h"
#include "ui/online_lobby.h"
#include "ui/ranking_screen.h"
#include "ui/route_screen.h"
#include "ui/settings_screen.h"
#include "ui/ui_kit.h"

namespace tavro {

// The shell's private steps, for tests.
class MainProbe {
 public:
  static std::pair<std::string, std::string> names_for(Main& m, const std::string& mode) {
    return m._names_for(parse_race_mode(mode).value());
  }
  static void race_done(Main& m, const std::string& a) {
    m._on_race_done(parse_race_action(a).value());
  }
  static void msg(Main& m, const protocol::ServerMessage& j) { m._on_msg(j); }
};

// One frame into a relay client, handled as if it had come from the socket.
class NetProbe {
 public:
  static void feed(Net& n, const std::string& frame) {
    n._handle(frame);
    n._flush_latest();
  }
};

}  // namespace tavro

namespace shell_test {

// Which screen is in front, as the tests name them.
enum class Kind { NONE, MENU, ROUTES, ONLINE, RANKING, SETTINGS_SCREEN };

inline Kind kind_of(const tavro::MenuScreen* s) {
  if (dynamic_cast<const tavro::MainMenu*>(s)) return Kind::MENU;
  if (dynamic_cast<const tavro::RouteScreen*>(s)) return Kind::ROUTES;
  if (dynamic_cast<const tavro::OnlineLobby*>(s)) return Kind::ONLINE;
  if (dynamic_cast<const tavro::RankingScreen*>(s)) return Kind::RANKING;
  if (dynamic_cast<const tavro::SettingsScreen*>(s)) return Kind::SETTINGS_SCREEN;
  return Kind::NONE;
}

inline std::filesystem::path fresh_dir(const std::string& tag) {
  static int n = 0;
  auto p = std::filesystem::temp_directory_path() /
           ("tavro_shell_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// Every widget of `root`'s tree of type T that satisfies `ok`, depth first.
template <class T>
T* find_widget(eng::Item& root, const std::function<bool(T&)>& ok) {
  if (auto* w = dynamic_cast<T*>(&root); w && !root.queued_for_free() && ok(*w)) return w;
  for (auto& c : root.children())
    if (!c->queued_for_free())
      if (T* w = find_widget<T>(*c, ok)) return w;
  return nullptr;
}

inline eng::Button* find_button(eng::Item& root, const std::string& text) {
  return find_widget<eng::Button>(root, [&](eng::Button& b) { return b.text() == text; });
}

inline eng::Label* find_label(eng::Item& root, const std::string& text) {
  return find_widget<eng::Label>(root, [&](eng::Label& l) { return l.text() == text; });
}

class ShellFixture : public ::testing::Test {
 protected:
  ShellFixture() : dir(fresh_dir("fx")), settings(dir) {
    scene.set_view_size({1280, 720});
    settings.player_name = "Zelbo";
  }
  ~ShellFixture() override {
    scene.root().free_children();
    scene.end_frame();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  tavro::Main& start(tavro::Net* with = nullptr) {
    tavro::Services s{nullptr, nullptr, &settings, with ? with : &offline,
                      &tavro::testing::test_assets()};
    main = scene.root().add<tavro::Main>(s);
    frame();
    return *main;
  }

  void frame(double dt = 1.0 / 60) {
    scene.update(dt);
    if (draw) draw();
    scene.end_frame();
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) frame(dt);
  }

  eng::Button* button(const std::string& text) {
    return main && main->screen() ? find_button(*main->screen(), text) : nullptr;
  }
  // Lays the screen out, then presses and lifts a finger on the middle of the button.
  bool tap(eng::Widget* w) {
    if (!w) return false;
    frame();
    const eng::Vec2 at = w->to_global(w->size() * 0.5f);
    eng::PointerEvent e;
    e.touch = 0;
    e.pos = at;
    e.kind = eng::PointerEvent::Kind::Down;
    e.pressed = true;
    gui.pointer(e);
    e.kind = eng::PointerEvent::Kind::Up;
    e.pressed = false;
    gui.pointer(e);
    return true;
  }
  bool tap(const std::string& text) { return tap(button(text)); }
  // Frames with both relay clients polled, until `done` holds (false if it never does).
  bool until(tavro::Net& a, tavro::Net& b, const std::function<bool()>& done,
             int max_frames = 3000) {
    for (int i = 0; i < max_frames; ++i) {
      a.update(1.0 / 60);
      b.update(1.0 / 60);
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  Kind kind() const { return kind_of(main->screen()); }

  std::filesystem::path dir;
  eng::Scene scene;
  eng::Gui gui{scene};
  tavro::Settings settings;
  // Port 9 (discard) on loopback: nothing answers, the client stays connecting or offline.
  tavro::Net offline{tavro::testing::config("ws://127.0.0.1:9/ws", "Zelbo")};
  tavro::Main* main = nullptr;
  // Run in every frame between the update and its end, where a window draws (empty: no drawing).
  std::function<void()> draw;
};

}  // namespace shell_test
