/*
 * Plays the game unattended and prints what happens as "[autotest]" lines. Settings are read from
 * the environment into a config; `start` then prepares the run and connects `update` to the
 * scene's frame, which drives the rest. On its own clock, `update` takes shots, begins the chosen
 * plan once through the shell's callbacks, reports changes in the running race, steers and throws
 * in it, saves its record and finally quits. `start` has to run before `update` plays a race,
 * because it creates the bots. Callbacks and services are checked before use, so a run can do
 * without some of them.
 */
#include "dev/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

#include "engine/app.h"
#include "engine/scene.h"
#include "game/race.h"
#include "protocol/names.h"
#include "rules/json/saved_race_json.h"
#include "rules/route.h"
#include "services/net.h"
#include "services/refusal_text.h"
#include "services/settings.h"

namespace tavro {

namespace {

// An unset variable and an empty one read alike, as an empty string. `lookup`, when given, takes
// the place of the process environment.
std::string env(const std::function<const char*(const char*)>& lookup, const char* key) {
  const char* v = lookup ? lookup(key) : std::getenv(key);
  return v ? std::string(v) : std::string();
}

// A number that reads whole and lies within [lo, hi]; otherwise nothing.
std::optional<double> number(const std::string& s, double lo, double hi) {
  if (s.empty()) return std::nullopt;
  // `strtod` stops at the first character it can't use, so "12abc" ends early and is refused. It
  // also accepts "inf" and "nan", hence the finite check: a NaN would pass both range comparisons.
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

// TAVRO_MODE: a plan of its own, or one of the offline race modes.
bool read_plan(const std::string& s, AutoplayConfig& c) {
  using Plan = AutoplayConfig::Plan;
  static const std::pair<const char*, Plan> PLANS[] = {{"menu", Plan::Menu},
                                                       {"routes", Plan::Routes},
                                                       {"online_create", Plan::OnlineCreate},
                                                       {"online_join", Plan::OnlineJoin},
                                                       {"lesson", Plan::Lesson}};
  for (const auto& [text, plan] : PLANS) {
    if (s == text) {
      c.plan = plan;
      return true;
    }
  }
  // An online race mode is refused here, since those races are reached through a room. On false
  // the config is left as it was.
  const auto mode = parse_race_mode(s);
  if (!mode || is_online(*mode)) return false;
  c.plan = Plan::Race;
  c.race_mode = *mode;
  return true;
}

std::string fixed1(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

// A value that is missing or out of range leaves the field's default, so one bad variable doesn't
// spoil the rest. Switches count as on for exactly "1"; "true" or "yes" leaves them off.
AutoplayConfig AutoplayConfig::from_env(const std::function<const char*(const char*)>& lookup) {
  AutoplayConfig c;
  c.on = env(lookup, "TAVRO_AUTOTEST") == "1";
  if (auto v = env(lookup, "TAVRO_SHOTS"); !v.empty()) c.shots = v;
  // Held to the protocol's rule, as a name typed on the settings screen is: one it refuses
  // (too long, broken UTF-8, a control character) leaves the default.
  if (auto v = protocol::player_name(env(lookup, "TAVRO_NAME"))) c.name = *v;
  c.log_events = env(lookup, "TAVRO_LOG_EVENTS") == "1";
  // A shot at least every frame or so, at most once a day.
  if (auto v = number(env(lookup, "TAVRO_SHOT_EVERY"), 0.01, 86400.0)) c.shot_every = *v;
  // The result is dropped on purpose of the default: an unknown mode keeps the plan the config
  // started with.
  read_plan(env(lookup, "TAVRO_MODE"), c);
  c.code = env(lookup, "TAVRO_CODE");
  c.record = env(lookup, "TAVRO_RECORD");
  // Only a whole number picks a route: "1" and "1.0" both give 1, while "1.5" passes the range but
  // fails the `floor` test and is ignored.
  if (auto v = number(env(lookup, "TAVRO_ROUTE"), 0.0, 2.0); v && *v == std::floor(*v)) {
    c.route = static_cast<int>(*v);
  }
  if (auto v = number(env(lookup, "TAVRO_TEST_SECS"), 0.0, 7.0 * 86400.0)) c.test_secs = *v;
  c.heartbeat = env(lookup, "TAVRO_HEARTBEAT") == "1";
  if (auto v = number(env(lookup, "TAVRO_RACE_SECS"), 1.0, 86400.0)) c.race_secs = *v;
  c.hands = env(lookup, "TAVRO_HANDS") == "1";
  if (auto v = number(env(lookup, "TAVRO_SEED"), double(Route::SEED_MIN), double(Route::SEED_MAX));
      v && *v == std::floor(*v))
    c.seed = static_cast<long long>(*v);
  return c;
}

// Sets the default actions. They capture `this`, so they stay tied to this very object and its
// services.
Autoplay::Autoplay(AutoplayConfig config, Services services)
    : _cfg(std::move(config)), _svc(services) {
#ifndef __EMSCRIPTEN__
  // A page saves no pictures (the browser takes them): its shots are only their lines.
  save_shot = [this](const std::string& path) {
    return _svc.app && _svc.app->save_screenshot(path);
  };
#endif
  quit = [this] {
    if (_svc.app) _svc.app->quit();
  };
  print = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed line by line, so a program reading the output through a pipe sees each line as it
    // happens.
    std::fflush(stdout);
  };
}

// Returns whether the run is on; when off, nothing is connected or changed. A shots folder that
// can't be made is reported and the run goes on.
bool Autoplay::start(eng::Scene* scene) {
  if (!_cfg.on) return false;
  std::error_code ec;
  std::filesystem::create_directories(_cfg.shots, ec);
  if (ec) _say("[autotest] cannot make " + _cfg.shots + ": " + ec.message());
  if (_svc.settings) _svc.settings->player_name = _cfg.name;
  // Made before the frame signal is connected, because `_play` uses the bots without checking for
  // them. The fixed seed starts them the same way in each run.
  _bots.emplace(BOT_SEED);
  if (scene) scene->frame.connect(_tracker, [this](double dt) { update(dt); });
  if (_svc.net) {
    _svc.net->status_changed.connect(
        _tracker, [this](NetState s) { _say("[autotest] net " + std::string(net_state_name(s))); });
    _svc.net->message.connect(_tracker, [this](const protocol::ServerMessage& m) {
      if (auto* r = std::get_if<protocol::Refusal>(&m))
        _say("[autotest] refused " + std::string(refusal_text(r->code)));
    });
  }
  return true;
}

// One step of the run. `_watch` comes before the playing, so a new race has its notes reset and
// its time limit set before the first steering or throw.
void Autoplay::update(double dt) {
  if (!_cfg.on) return;
  // A negative or non-finite step counts as zero, which keeps `_elapsed` from running backwards or
  // turning into NaN, after which no time test would pass again.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  _elapsed += dt;
  if (_cfg.heartbeat) _beat();
  const bool present = shell.present && shell.present();

  // At most one shot a frame, and the due time moves by the fixed step, not to the present. With a
  // step of 1 and a shot due at 1.0, a frame landing at 3.5 takes one, and the next two frames
  // take those due at 2.0 and 3.0.
  if (_elapsed > _next_shot) {
    _next_shot += _cfg.shot_every;
    _shoot();
  }
  // The flag is set first and not cleared here, so the plan begins once, however long the shell
  // takes to appear.
  if (!_started && present && _elapsed > START_AFTER) {
    _started = true;
    _begin();
  }
  Race* race = present && shell.race ? shell.race() : nullptr;
  if (_cfg.plan == AutoplayConfig::Plan::OnlineCreate && !race) _follow_room();
  if (race) _watch(*race, dt);
  if (race && race->started() && race->sim() && !race->sim()->over) {
    if (_cfg.hands)
      _show_hands(*race);
    else if (race->lesson())
      _coached(*race);
    else
      _play(*race, dt);
  }
  // One save for each finished race: a running race clears the flag, so the next one is saved too,
  // over the same file. The flag is set before the attempt, so a failed save isn't tried again
  // every frame. A side that doesn't own the simulation saves nothing.
  if (race && race->sim()) {
    if (!race->sim()->over) {
      _record_saved = false;
    } else if (!_record_saved && !_cfg.record.empty() && race->is_sim_owner()) {
      _record_saved = true;
      _save_record(*race);
    }
  }
  // Played through, the lesson's last card is shown for a moment and the run ends.
  if (_cfg.plan == AutoplayConfig::Plan::Lesson && race && race->lesson() &&
      race->lesson()->step() == LessonStep::Done && !_lesson_done_at)
    _lesson_done_at = _elapsed;
  const bool lesson_over = _lesson_done_at && _elapsed > *_lesson_done_at + LESSON_END_HOLD;
  // Two ways to end: the time allowed has run out, or the lesson's last card has been up for
  // `LESSON_END_HOLD`. The heartbeat totals are printed before quitting.
  if ((_elapsed > _cfg.test_secs || lesson_over) && quit) {
    if (_cfg.heartbeat) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "[autotest] frames=%ld worst_gap=%.3f worst_work=%.3f",
                    _frames, _worst_gap, _worst_work);
      _say(buf);
    }
    quit();
  }
}

namespace {
// Processor time of the calling thread, in seconds (wall time where there is no such clock).
double thread_seconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(__EMSCRIPTEN__)
  // This clock stands still while the thread sleeps or waits, so waiting for the display isn't
  // counted as work.
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return t.tv_sec + t.tv_nsec * 1e-9;
#endif
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Keeps two worst cases between successive frames: wall time, and the processor time of this
// thread. A frame that computes for 5 ms and then waits until 17 ms have passed counts as a gap of
// 0.017 and work of 0.005.
void Autoplay::_beat() {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const double cpu = thread_seconds();
  // The first second holds the loading of every picture and font: not a frame the player waits on.
  if (_last_wall >= 0.0 && _elapsed > FIRST_SHOT + 0.5) {
    _worst_gap = std::max(_worst_gap, now - _last_wall);
    _worst_work = std::max(_worst_work, cpu - _last_cpu);
  }
  // Updated even in the skipped opening stretch, so the first measured gap spans one frame and not
  // the whole loading time.
  _last_wall = now;
  _last_cpu = cpu;
  _frames += 1;
}

// The race must have a simulation; `update` checks that before calling.
void Autoplay::_save_record(const Race& race) {
  const RaceSim& sim = *race.sim();
  const std::string text = encode_saved_race(sim.record, sim.result()).dump() + "\n";
  std::FILE* out = std::fopen(_cfg.record.c_str(), "wb");
  bool saved = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Closing writes out what is still buffered, so a full disk may show only here. `fclose` stands
  // first in the test so that the file is closed even after a short write.
  if (out) saved = std::fclose(out) == 0 && saved;
  _say(saved ? "[autotest] record " + _cfg.record : "[autotest] could not save " + _cfg.record);
}

void Autoplay::_say(const std::string& line) const {
  if (print) print(line);
}

// Saves the picture and prints a line describing the same moment. The number moves on even when
// saving fails, so lines and file names keep matching: shot 7 is "007.png", and shot 1000 simply
// grows to "1000.png".
void Autoplay::_shoot() {
  char name[32];
  std::snprintf(name, sizeof name, "%03d.png", _shot);
  const std::string path = (std::filesystem::path(_cfg.shots) / name).string();
  if (save_shot && !save_shot(path)) _say("[autotest] could not save " + path);
  Race* race = shell.race && (!shell.present || shell.present()) ? shell.race() : nullptr;
  _say("[autotest] shot " + std::to_string(_shot) + " t=" + fixed1(_elapsed) + " " +
       race_summary(race) +
       " net=" + std::string(net_state_name(_svc.net ? _svc.net->state() : NetState::Offline)));
  _shot += 1;
}

// Empty without a race or before it has a simulation. The position is cut to a whole number, so
// 812.9 prints as 812.
std::string Autoplay::race_summary(const Race* race) {
  if (!race || !race->sim()) return "";
  const RaceSim& s = *race->sim();
  char buf[200];
  std::snprintf(buf, sizeof buf, "t=%.1f x=%d gifts=%d score=%d deliv=%d crash=%d spl=%d over=%s",
                s.t, static_cast<int>(s.pos.x), s.gifts, s.score, s.stats.deliveries,
                s.stats.crashes, s.stats.splashes, s.over ? "true" : "false");
  return buf;
}

// Carries out the plan's opening move. A shell callback that isn't set makes its step do nothing.
void Autoplay::_begin() {
  using Plan = AutoplayConfig::Plan;
  const Plan p = _cfg.plan;
  if (p == Plan::Menu) return;
  if (p == Plan::Routes) {
    if (shell.show_routes) shell.show_routes(MenuChoice::Solo);
  } else if (p == Plan::Lesson) {
    if (shell.start_lesson) shell.start_lesson();
  } else if (p == Plan::OnlineJoin && _cfg.code.empty()) {
    // No code of its own: the run was opened by a join link, which joins by itself.
  } else if (p == Plan::OnlineCreate || p == Plan::OnlineJoin) {
    if (shell.show_online) shell.show_online();
    // Straight to the server, past the shell's offline check: lost when not connected yet.
    if (_svc.net) {
      if (p == Plan::OnlineCreate) {
        _svc.net->create_room();
      } else {
        _svc.net->join_room(_cfg.code);
      }
    }
  } else if (shell.start_local) {
    shell.start_local(_cfg.race_mode, _cfg.route);
  }
}

// Prints the room's code once, for a partner to join with, and starts the race once when the room
// is full. While a full room waits for `ROOM_START_AFTER`, the code can still be printed; after
// the start request the function does nothing more.
void Autoplay::_follow_room() {
  Net* net = _svc.net;
  if (!net || !net->in_room() || _start_sent) return;
  const protocol::RoomState& room = net->room();
  const bool full = room.players.size() == static_cast<std::size_t>(protocol::ROOM_SIZE);
  if (full && _elapsed > ROOM_START_AFTER) {
    _start_sent = true;
    net->start_race();
  } else if (!_room_printed && _elapsed > ROOM_PRINT_AFTER) {
    _room_printed = true;
    _say("[autotest] ROOM " + room.code);
  }
}

// Prints a line only when something differs from what was last seen, so a state that lasts many
// frames gives one line. A race at a new address resets these notes and gets its time limit.
void Autoplay::_watch(Race& race, double dt) {
  if (&race != _seen_race) {
    _seen_race = &race;
    _seen_waiting.clear();
    _seen_notice.clear();
    _seen_results = false;
    _seen_paused = false;
    _seen_going = false;
    _seen_hands.clear();
    _seen_cue.reset();
    _missed_once = false;
    _rounding = false;
    _view_ages.clear();
    _view_lags.clear();
    if (_cfg.race_secs > 0.0) race.limit_time(_cfg.race_secs);
    _say("[autotest] race " + std::string(to_string(race.mode())));
  }
  if (race.waiting_text() != _seen_waiting) {
    _seen_waiting = race.waiting_text();
    // A dash stands for a text that has gone away, which keeps the end of a wait visible in the
    // output.
    _say("[autotest] waiting " + (_seen_waiting.empty() ? "-" : _seen_waiting));
  }
  if (race.notice_text() != _seen_notice) {
    _seen_notice = race.notice_text();
    _say("[autotest] notice " + (_seen_notice.empty() ? "-" : _seen_notice));
  }
  if (race.started() && !_seen_going) {
    _seen_going = true;  // the countdown is over
    _say("[autotest] going");
  }
  if (race.paused() != _seen_paused) {
    _seen_paused = race.paused();
    _say(std::string("[autotest] paused ") + (_seen_paused ? "1" : "0"));
  }
  if (const Lesson* l = race.lesson()) {
    const LessonCue cue{l->step(), l->holding(), l->again()};
    if (cue != _seen_cue) {
      _seen_cue = cue;
      _say(std::string("[autotest] lesson ") + lesson_step_name(cue.step) +
           " waiting=" + (cue.waiting ? "1" : "0") + " again=" + (cue.again ? "1" : "0"));
    }
  }
  // Samples are gathered only while an online race is running, and negative readings are left out
  // so they can't skew the percentiles.
  if (race.link() && race.started() && race.sim() && !race.sim()->over && dt > 0.0) {
    const double age = race.link()->view_age();
    if (age >= 0.0) _view_ages.push_back(age);
    const double lag = race.link()->view_lag();
    if (lag >= 0.0) _view_lags.push_back(lag);
  }
  if (race.results_shown() && !_seen_results) {
    _seen_results = true;
    const RaceSim& s = *race.sim();
    std::string line = "[autotest] results score=" + std::to_string(s.score) + " t=" + fixed1(s.t);
    for (auto [name, v] : {std::pair{"age", &_view_ages}, std::pair{"lag", &_view_lags}}) {
      if (v->empty()) continue;
      std::sort(v->begin(), v->end());
      // Picks from the sorted samples, rounding the index down: with 10 samples, 0.5 gives index 4
      // and 0.99 gives index 8. Empty lists were skipped above, as the size minus one would wrap
      // round.
      auto at = [values = v](double q) {
        return (*values)[static_cast<std::size_t>(q * static_cast<double>(values->size() - 1))];
      };
      char buf[96];
      std::snprintf(buf, sizeof buf, " view_%s_p50=%.3f view_%s_p99=%.3f", name, at(0.5), name,
                    at(0.99));
      line += buf;
    }
    // The route's best on this device, the race's result once it is in.
    if (_svc.settings)
      line += " best=" + std::to_string(_svc.settings->best_for(race.setup().route()).score);
    if (race.link() && race.link()->unanswered_throws() >= 0)
      line += " unanswered=" + std::to_string(race.link()->unanswered_throws());
    // The elapsed race time divides the count, so a result at time zero leaves the rate out.
    if (race.link() && race.link()->snapshots_sent() >= 0 && s.t > 0.0) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " snaps_per_s=%.2f rate_switches=%d",
                    race.link()->snapshots_sent() / s.t, race.link()->rate_changes());
      line += buf;
    }
    _say(line);
  }
}

// Reports the controls instead of playing, so input from outside can be followed. The comparison
// is on the printed text: steering that moves from 0.51 to 0.54 reads "0.5" both times and prints
// nothing.
void Autoplay::_show_hands(Race& race) {
  const RaceControls c = race.ui().controls();
  char buf[96];
  std::snprintf(buf, sizeof buf, "[autotest] hands steer=%.1f,%.1f aim=%d gifts=%d", c.pilot.x,
                c.pilot.y, c.aiming ? 1 : 0, race.sim()->gifts);
  if (buf == _seen_hands) return;
  _seen_hands = buf;
  _say(buf);
}

void Autoplay::_coached(Race& race) {
  const RaceSim& sim = *race.sim();
  const Lesson& lesson = *race.lesson();
  const LessonStep step = lesson.step();
  // The pilot: once the rock's step waits, up and round it, then back to the road's middle, a
  // throw from every target.
  const double centre = sim.route().center(sim.pos.x);
  // Latched, because the lesson may stop holding once the pilot moves, and the way round the rock
  // must go on until the step changes.
  if (step == LessonStep::Steer && lesson.holding()) _rounding = true;
  const bool at_rock = step == LessonStep::Steer && _rounding;
  const double want = at_rock ? centre - 100.0 : centre;
  const double dy = want - sim.pos.y;
  // Until the rock's step waits, hands off: the step is to be seen waiting.
  const bool hands_off = step == LessonStep::Start || (step == LessonStep::Steer && !at_rock);
  // The 12-unit dead band stops the pilot from flipping up and down around the line. With the
  // centre at 300 and the rock ahead, the aim is 200: from 300 the steer is -1, from 205 it is 0.
  const float y = hands_off || std::abs(dy) < 12.0 ? 0.0f : (dy < 0 ? -1.0f : 1.0f);
  race.ui().steer({0.0f, y});
  if (!lesson.holding() || !throws_in(step)) return;
  // The first waiting chimney gets a gift on the road first, to see the step wait again.
  if (step == LessonStep::Deliver && !_missed_once) {
    _missed_once = true;
    race.throw_drag(Race::drag_for({120.0, 0.0}));
    return;
  }
  // Thrown from where the pilot is now, so the drag is worked out from the offset to the target. A
  // step without a target gets no throw.
  if (auto to = lesson.target(sim.route())) race.throw_drag(Race::drag_for(*to - sim.pos));
}

// The two roles are played separately: the pilot only where the simulation is owned, the deliverer
// on whichever side has that role here.
void Autoplay::_play(Race& race, double dt) {
  const RaceSim& sim = *race.sim();
  if (race.pilot_here() && race.is_sim_owner()) {
    const Vec2 v = _bots->pilot_input(sim, dt);
    race.ui().steer({static_cast<float>(v.x), static_cast<float>(v.y)});
  }
  if (race.deliverer_here()) {
    if (auto th = _bots->deliverer_throw(sim, dt)) {
      // Counted before the throw, so that a rise afterwards shows this throw is still pending on
      // the link.
      const int before = race.link() ? race.link()->pending_throws() : 0;
      race.throw_drag(Race::drag_for(th->to - sim.pos));
      // A throw on its way to the host: a case can strike while it is.
      if (race.link() && race.link()->pending_throws() > before) _say("[autotest] throw");
    }
    // Holds the aim for the first 0.6 seconds of every 3, so the aiming display is seen both on
    // and off: at 3.5 the remainder is 0.5 and it aims, at 4.0 it is 1.0 and it doesn't.
    race.ui().hold_aim(std::fmod(_elapsed, 3.0) < 0.6, {120.0f, -60.0f});
  }
}

}  // namespace tavro
