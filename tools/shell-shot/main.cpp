// shell-shot: renders every menu screen of the game headless and saves one PNG per screen.
//   shell-shot OUT_DIR [--size WxH] [--scale R] [--check] [--seed S]
//   shell-shot OUT_DIR --all-sizes [--check] [--seed S]
// --scale takes the size in CSS pixels and R as the device pixel ratio, as a browser gives them:
// `--size 844x390 --scale 3` draws what a phone of 844x390 CSS px at a ratio of 3 shows, a
// canvas of 2532x1170 pixels.
// The focus_*.png ones show the screens as keys and controllers move about them.
// The lobby is shown offline, connected, and inside a room with a partner, against a relay
// server running in this process on a free loopback port; the ranking gets a made-up table; a
// short solo race runs to its results; the guided first race shows each kind of step waiting,
// a try gone wrong and its last card, for keys and for a finger. --all-sizes takes every picture at
// each window size a player may have (16:9, a wide phone, 21:9, 4:3 and the smallest window), one
// folder per size.
// --check also reads where the widgets of each screen lie and names every widget that reaches
// outside the window, every two texts that overlap, every control smaller than a finger and all
// words too small to read (at the window's points, so a phone's --scale counts); the exit status
// is then 1. --seed fixes
// the races' seeds and their decoration's chance (snow, smoke, shake), fresh each run otherwise,
// so the race pictures come out the same twice.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/main_shell.h"
#include "cli_values.h"
#include "engine/app.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "game_assets.h"
#include "rules/route.h"
#include "server.h"
#include "services/net.h"
#include "services/settings.h"
#include "tavro_version.h"
#include "ui/lesson_coach.h"
#include "ui/online_lobby.h"
#include "ui/race_screen.h"
#include "ui/ranking_screen.h"
#include "ui/results_screen.h"
#include "ui/screen_layout.h"
#include "ui/settings_screen.h"
#include "ui/ui_kit.h"

namespace {

tavro::NetConfig config(const std::string& url, const std::string& name) {
  tavro::NetConfig c;
  c.server_url = [url] { return url; };
  c.player_name = [name] { return name; };
  return c;
}

constexpr std::pair<int, int> SIZES[] = {
    {1280, 720}, {2400, 1080}, {1600, 720}, {1024, 768}, {854, 480}};

// The same program once per size, each into its own folder.
int all_sizes(const char* self, const std::string& out, bool check, const std::string& seed) {
  int worst = 0;
  for (auto [w, h] : SIZES) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string dir = out + "/" + size;
    std::vector<const char*> args{self, dir.c_str(), "--size", size.c_str()};
    if (check) args.push_back("--check");
    if (!seed.empty()) args.insert(args.end(), {"--seed", seed.c_str()});
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      execv(self, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return 1;
    worst = std::max(worst, WEXITSTATUS(st));
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "shell-shot")) return 0;
  const char* usage =
      "usage: shell-shot OUT_DIR [--size WxH [--scale R] | --all-sizes] [--check] [--seed S]\n"
      "  --size WxH   the window, in pixels (default 1280x720); with --scale, in CSS pixels\n"
      "  --scale R    the device pixel ratio (1 to 4): the window is W*R x H*R pixels\n"
      "  --all-sizes  every window size a player may have, one folder each\n"
      "  --check      name every widget outside the window, every two texts that overlap, every\n"
      "               control smaller than a finger and all words too small to read\n"
      "  --seed S     the races' seed and their snow, smoke and shake, 1 or more (default:\n"
      "               fresh ones), so the race pictures come out the same twice\n";
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s", usage);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const std::string out = argv[1];
  int w = 1280, h = 720;
  double ratio = 1;
  bool check = false, every_size = false;
  std::optional<long long> seed;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[i], "--all-sizes") == 0) {
      every_size = true;
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
               cli::size(argv[i + 1], 1, 8192)) {
      std::tie(w, h) = *cli::size(argv[++i], 1, 8192);
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc &&
               cli::number(argv[i + 1], 1, 4)) {
      ratio = *cli::number(argv[++i], 1, 4);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc &&
               cli::integer(argv[i + 1], 1, tavro::Main::SEED_MAX)) {
      seed = *cli::integer(argv[++i], 1, tavro::Main::SEED_MAX);
    } else {
      std::fprintf(stderr, "%s", usage);
      return 2;
    }
  }
  // SDL gives a browser's canvas the CSS size times the ratio in pixels, cut to whole pixels.
  w = int(std::floor(w * ratio)), h = int(std::floor(h * ratio));
  if (w > 8192 || h > 8192) {
    std::fprintf(stderr, "shell-shot: %dx%d pixels is too large\n", w, h);
    return 2;
  }
  if (every_size) return all_sizes(argv[0], out, check, seed ? std::to_string(*seed) : "");
  std::filesystem::create_directories(out);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  const auto tmp = std::filesystem::temp_directory_path() / "shell-shot";
  std::filesystem::create_directories(tmp);
  relay::ServerOptions opt;
  opt.port = 0;
  opt.db = (tmp / "rank.db").string();
  opt.lobby.log = false;
  relay::Server server(opt);
  std::string err;
  if (!server.start(err)) {
    std::fprintf(stderr, "shell-shot: relay: %s\n", err.c_str());
    return 1;
  }
  std::thread serving([&] { server.run(); });

  std::unique_ptr<tavro::Assets> assets = cli::game_assets("shell-shot");
  if (!assets) {
    server.stop();
    serving.join();
    return 1;
  }
  eng::AppConfig cfg;
  cfg.width = w;
  cfg.height = h;
  cfg.pixel_ratio = float(ratio);
  auto app = eng::App::create(cfg, &err);
  if (!app) {
    std::fprintf(stderr, "shell-shot: %s\n", err.c_str());
    server.stop();
    serving.join();
    return 1;
  }
  app->scene().set_clear_color(tavro::UiKit::NAVY);
  eng::Gui gui(*app);
  tavro::Settings settings(tmp);
  settings.player_name = "Zelbo";
  settings.best["0"] = {1500, 2};
  settings.best["1"] = {980, 1};
  tavro::Net offline(config("ws://127.0.0.1:9/ws", "Zelbo"));
  tavro::Net net(config(server.url(), "Zelbo"));
  tavro::Net partner(config(server.url(), "Bibi"));

  tavro::Services svc{app.get(), nullptr, &settings, &offline, assets.get()};
  auto* shell = app->scene().root().add<tavro::Main>(svc);
  if (seed) shell->set_fixed_seed(*seed);
  auto frames = [&](int n, const std::function<void()>& each = {}) {
    for (int i = 0; i < n; ++i) {
      if (each) each();
      app->frame(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  auto pump = [&] {
    net.update(1.0 / 60);
    partner.update(1.0 / 60);
  };
  // Presses the first button reading `text` on the screen in front, as a finger would.
  std::function<eng::Button*(eng::Item&, const std::string&)> find =
      [&](eng::Item& it, const std::string& text) -> eng::Button* {
    if (auto* b = dynamic_cast<eng::Button*>(&it); b && b->text() == text && it.visible_in_tree())
      return b;
    for (auto& c : it.children())
      if (auto* b = find(*c, text)) return b;
    return nullptr;
  };
  // A button missing where one is expected is said, so a renamed one does not leave a picture
  // silently the same as the one before.
  auto click = [&](const std::string& text, bool expected = true) {
    frames(2);  // a screen shown this frame has no layout yet
    // The menu screen in front, else the race's own interface (its results).
    eng::Button* b = shell->screen() ? find(*shell->screen(), text) : find(*shell, text);
    if (!b) {
      if (expected) std::fprintf(stderr, "shell-shot: no button \"%s\" to press\n", text.c_str());
      return;
    }
    eng::PointerEvent e;
    e.pos = b->to_global(b->size() * 0.5f);
    e.touch = 0;
    e.kind = eng::PointerEvent::Kind::Down;
    gui.pointer(e);
    e.kind = eng::PointerEvent::Kind::Up;
    gui.pointer(e);
    frames(1);
  };
  int faults = 0;
  auto shot = [&](const char* name) {
    frames(8);
    const std::string path = out + "/" + name + ".png";
    if (!app->save_screenshot(path, &err)) std::fprintf(stderr, "shell-shot: %s\n", err.c_str());
    std::printf("%s\n", path.c_str());
    if (!check) return;
    for (const std::string& f :
         tavro::layout_faults(app->scene().root(), app->canvas_size(), gui.points_per_unit())) {
      std::printf("  %s %dx%d: %s\n", name, w, h, f.c_str());
      ++faults;
    }
  };

  shot("menu");
  shell->show_routes(tavro::MenuChoice::Local);
  shot("routes_local");
  shell->show_routes(tavro::MenuChoice::Solo);
  shot("routes_solo");
  click("AJUSTES", false);  // nothing on the route screen: stays
  shell->back_request();
  click("AJUSTES");
  shot("settings");
  if (auto* st = dynamic_cast<tavro::SettingsScreen*>(shell->screen())) {
    // A relay's machine typed and tested, then an address that cannot be one.
    st->server_entry()->set_text("127.0.0.1:" + std::to_string(server.port()));
    click("TESTAR");
    for (int i = 0; i < 600 && st->server_note()->text().find("Respondeu") == std::string::npos;
         ++i)
      frames(1);
    shot("settings_tested");
    st->server_entry()->set_text("relay example");
    shot("settings_bad_server");
  }
  click("SOBRE");
  shot("about");
  click("VOLTAR");
  shell->back_request();
  shell->toast("Seu parceiro saiu da sala.", eng::Color::hex("fde68a"));
  shot("menu_toast");
  click("RANKING");
  shot("ranking_offline");
  if (auto* rs = dynamic_cast<tavro::RankingScreen*>(shell->screen())) {
    // Handed over as a record: the long team shows how a row clips, which the relay would never
    // send, and the last row, without an id, how a run that cannot be watched looks.
    tavro::protocol::Ranking table;
    table.data.routes[0] = {
        {"Zelbo & Redi-riv", 3, 4820, 12},
        {"Tavro & Rerer", 2, 3710, 7},
        {"Bibi & Zelbo", 2, 2950, 31},
        {"Um nome de dupla comprido demais para caber na coluna & Outro", 1, 1200, 4},
        {"Duende417 & Redi-riv", 0, 310, 0}};
    rs->on_message(table);
  }
  shot("ranking");
  // The second route's tab: nobody raced it in the table above.
  click(std::string(tavro::Route::DEFS[1].name));
  shot("ranking_empty");
  shell->back_request();
  click("JOGAR ONLINE COM UM AMIGO");
  shot("online_offline");
  shell->start_local(tavro::RaceMode::SoloPilot, 0);
  frames(300);
  shot("race");
  shell->toast("Resultado recusado pelo servidor.", eng::Color::hex("fca5a5"));
  shot("race_toast");
  shell->back_request();
  shot("race_paused");
  // A short solo race played to its end, for the results.
  shell->start_local(tavro::RaceMode::SoloDeliver, 1);
  if (shell->race()) shell->race()->limit_time(6);
  for (int i = 0; i < 1200; ++i) {
    frames(1);
    auto* rs = shell->race() ? dynamic_cast<tavro::RaceScreen*>(&shell->race()->ui()) : nullptr;
    if (rs && rs->results() && rs->results()->alpha() >= 1.0f) break;
  }
  shot("race_results_counting");
  for (int i = 0; i < 600; ++i) {
    auto* rs = shell->race() ? dynamic_cast<tavro::RaceScreen*>(&shell->race()->ui()) : nullptr;
    if (!rs || !rs->results() || !rs->results()->counting()) break;
    frames(1);
  }
  shot("race_results");
  click("MENU");

  // The guided first race: each kind of step waiting for its gesture, a try gone wrong and the
  // last card, with the keys' and the mouse's pictures, then with a finger's.
  auto lesson_until = [&](const std::function<bool(const tavro::Lesson&)>& ok) {
    for (int i = 0; i < 3000; ++i) {
      tavro::Race* r = shell->race();
      if (r && r->lesson() && ok(*r->lesson())) return r;
      frames(1);
    }
    return static_cast<tavro::Race*>(nullptr);
  };
  auto waits = [&](tavro::LessonStep step) {
    return lesson_until([step](const tavro::Lesson& l) { return l.step() == step && l.holding(); });
  };
  auto throw_at_target = [&](tavro::Race& r) {
    if (auto to = r.lesson()->target(r.sim()->route()))
      r.throw_drag(tavro::Race::drag_for(*to - r.sim()->pos));
  };
  auto touch = [&] {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.x = e.tfinger.y = 0.5f;
    app->input().handle(e);
    e.type = SDL_FINGERUP;
    app->input().handle(e);
  };
  for (const bool by_touch : {false, true}) {
    const std::string tag = by_touch ? "_touch" : "";
    shell->start_lesson();
    if (by_touch) touch();
    if (tavro::Race* r = waits(tavro::LessonStep::Steer)) {
      shot(("lesson_steer" + tag).c_str());
      r->ui().steer({0.0f, -1.0f});
      frames(40);
      r->ui().steer({});
    }
    if (tavro::Race* r = waits(tavro::LessonStep::Deliver)) {
      shot(("lesson_throw" + tag).c_str());
      r->throw_drag({120.0f, 0.0f});
      if (lesson_until([](const tavro::Lesson& l) { return l.again(); }))
        shot(("lesson_again" + tag).c_str());
      throw_at_target(*r);
    }
    if (tavro::Race* r = waits(tavro::LessonStep::Smoke)) {
      if (!by_touch) shot("lesson_smoke");
      throw_at_target(*r);
    }
    if (tavro::Race* r = waits(tavro::LessonStep::Goblin)) {
      if (!by_touch) shot("lesson_goblin");
      throw_at_target(*r);
    }
    if (!by_touch &&
        lesson_until([](const tavro::Lesson& l) { return l.step() == tavro::LessonStep::Done; }))
      shot("lesson_done");
    click(by_touch ? tavro::LessonCoach::SKIP : tavro::LessonCoach::PLAY);
  }
  click("AJUSTES");
  click("SALVAR");
  frames(20);
  shot("menu_saved");

  // The same screens as a keyboard or controller player sees them: focus on a button, ringed.
  auto keys = [&](SDL_Keycode k, int n) {
    for (int i = 0; i < n; ++i) {
      eng::KeyEvent e;
      e.key = k;
      gui.key(e);
      frames(1);
    }
  };
  keys(SDLK_DOWN, 4);  // the first key shows the ring on the first choice
  shot("focus_menu");
  shell->show_routes(
      tavro::MenuChoice::Solo);  // under keys, a new screen comes up with its first choice ringed
  shot("focus_routes_solo");
  shell->show_menu();
  keys(SDLK_DOWN, 5);
  keys(SDLK_RIGHT, 1);
  keys(SDLK_RETURN, 1);
  keys(SDLK_TAB, 3);  // from the name to the switch of "Vibração"
  shot("focus_settings");
  shell->start_local(tavro::RaceMode::SoloPilot, 0);
  frames(30);
  shell->back_request();
  keys(SDLK_DOWN, 3);
  shot("focus_race_paused");
  keys(SDLK_RETURN, 1);  // "SAIR DA CORRIDA"
  frames(2);

  app->scene().root().free_children();
  app->scene().end_frame();
  net.connect_server();
  partner.connect_server();
  for (int i = 0; i < 1200 && (!net.online() || !partner.online()); ++i) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  svc.net = &net;
  shell = app->scene().root().add<tavro::Main>(svc);
  if (seed) shell->set_fixed_seed(*seed);
  frames(20, pump);
  shell->show_online();
  shot("online_entry");

  click("CRIAR SALA");
  for (int i = 0; i < 600 && !net.in_room(); ++i) frames(1, pump);
  frames(4, pump);
  shot("online_alone");
  partner.join_room(net.room().code);
  for (int i = 0; i < 600 && net.room().players.size() < 2; ++i) frames(1, pump);
  frames(20, pump);
  shot("online_room");
  app->scene().root().free_children();
  app->scene().end_frame();
  server.stop();
  serving.join();
  if (check && faults) std::printf("shell-shot: %d layout faults at %dx%d\n", faults, w, h);
  return check && faults ? 1 : 0;
}
