// The real game program, headless and playing itself, against a server that leads it into a room
// or a race and then misbehaves. Whatever arrives, the game must keep drawing (no gap between
// frames over half a second), keep its memory (RSS growth under 64 MB from the moment the
// misbehaviour starts) and quit cleanly when its time is up. Each case is its own test, so ctest
// runs several at once.
#include "support/hostile_server.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The most processor time the game's thread may spend on one frame. Counted in the thread's own
// time, so a busy machine that leaves the game waiting is not taken for a game that froze itself;
// the wall-clock gap is printed beside it.
constexpr double MAX_WORK = 0.5;
// Counted in kB, the unit of VmRSS in /proc, so this is 65536.
constexpr long MAX_GROWTH_KB = 64 * 1024;
// It has to hold the normal second at the start of a race, a flood of 3 seconds and some time
// afterwards in which the game must still draw. It reaches the program as TAVRO_TEST_SECS.
constexpr double CASE_SECS = 6.0;  // of the game's own clock, counted from its start

// ---- the normal flow, which every case starts with ----

json player(int id, const std::string& name, const char* role) {
  return {{"id", id}, {"name", name}, {"role", role}, {"online", true}};
}

json room(const std::string& code = "BCDF", const std::string& partner = "Par") {
  // Player 1 is the game under test: it is given id 1 in "joined", owns the room and has the
  // deliverer's role. The partner exists only in these messages.
  return {{"t", "room"},
          {"room",
           {{"code", code},
            {"owner", 1},
            {"route", 0},
            {"players", {player(1, "Eu", "deliverer"), player(2, partner, "pilot")}}}}};
}

// A short name that changes with i.
std::string numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d", prefix, i);
  return buf;
}

// Hello answered, the game's "create" answered with a full room.
bool into_room(hostile::Peer& p) {
  // The order matters: each answer is sent after the game has asked for it, so the script follows
  // the game's own progress and needs no delays. False means the flow broke off, and callers then
  // give up before mark(), which the test reports as never started.
  if (!p.read_until("hello")) return false;
  p.send(json{{"t", "joined"}, {"id", 1}, {"token", "tok1"}});
  if (!p.read_until("create")) return false;
  return p.send(room());
}

// ...and a race started at once, this game the deliverer (the one that mirrors the host).
bool into_race(hostile::Peer& p) {
  return into_room(p) && p.send(json{{"t", "start"}, {"route", 0}, {"seed", 7}});
}

json snap(double t, double x = -1, double y = 0) {
  // An x of -1 stands for "not given" and puts the vehicle on a steady course that agrees with vx:
  // t = 1 gives x = 500. A caller therefore cannot ask for an x of exactly -1.
  if (x == -1) x = 200 + 300 * t;
  return {{"t", t}, {"x", x},  {"y", y},  {"vx", 300}, {"vy", 0}, {"r", 0},
          {"a", 0}, {"st", 0}, {"sp", 0}, {"g", 10},   {"s", 0},  {"c", 0}};
}

json payload(double t, json events = json::array(), json s = nullptr) {
  // Two layers: the outer "r" is the message as the server relays it, the inner "d" is what the
  // partner's game would have written. A null `s` is replaced by the steady course at time t.
  return {{"t", "r"}, {"d", {{"k", "s"}, {"s", s.is_null() ? snap(t) : s}, {"e", events}}}};
}

// Snapshots at 20 a second for `secs`, with `extra(i)` events in the i-th one; false once the
// game is gone.
template <class Extra>
bool stream(hostile::Peer& p, double secs, Extra extra, double t0 = 0.0) {
  // One second gives 20 snapshots, at t0, t0 + 0.05 and so on up to t0 + 0.95. The pause after
  // each one keeps real time in step with the time they carry.
  const int n = int(secs * 20);
  for (int i = 0; i < n; ++i) {
    const double t = t0 + i * 0.05;
    if (!p.send(payload(t, extra(i)))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}
json none(int) {
  return json::array();
}

// As fast as the socket takes them, for `secs` of wall time.
template <class Make>
void flood(hostile::Peer& p, double secs, Make make) {
  // The clock is read between messages, so a send that takes long can overrun the end. `make` gets
  // a running number so that successive messages can differ.
  const auto end = Clock::now() + std::chrono::duration<double>(secs);
  for (int i = 0; Clock::now() < end; ++i)
    if (!p.send(make(i))) return;
}

json event(const char* k, json fields) {
  fields["k"] = k;
  return fields;
}
json pos() {
  return json::array({400, 0});
}

// ---- the cases ----

struct Case {
  // The name becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores, as googletest demands.
  const char* name;
  const char* mode;  // TAVRO_MODE
  // The last argument counts connections from 0. Most scripts return at once for a later one, so a
  // game that reconnects gets no second run of the same misbehaviour.
  std::function<void(hostile::Server&, hostile::Peer&, int)> script;
};

void mark(hostile::Server& s) {
  // run_game polls this flag and takes its memory baseline when it first sees it set. Set too
  // early, the loading of a race would count as growth; set after the misbehaviour, part of the
  // growth would be hidden in the baseline.
  s.started = true;
}

std::vector<Case> cases() {
  using S = hostile::Server;
  using P = hostile::Peer;
  std::vector<Case> c;
  // The frame of the race cases: a second of ordinary race, the mark, the misbehaviour, then
  // ordinary snapshots again. The last stream jumps from the bodies' times, which start near 1.2,
  // to 10, and its 30 seconds outlast the game, so it normally ends when a send fails.
  auto race = [](std::function<void(S&, P&)> body) {
    return [body](S& s, P& p, int conn) {
      if (conn > 0 || !into_race(p)) return;
      if (!stream(p, 1.0, none)) return;
      mark(s);
      body(s, p);
      stream(p, 30.0, none, 10.0);
    };
  };
  // The frame of the lobby cases: no race is started, and after the misbehaviour the script keeps
  // reading until the game goes, which holds the connection open while the game deals with what it
  // was sent.
  auto lobby = [](std::function<void(S&, P&)> body) {
    return [body](S& s, P& p, int conn) {
      if (conn > 0 || !into_room(p)) return;
      mark(s);
      body(s, p);
      while (p.read()) {
      }
    };
  };
  auto splash = [](long long lost) {
    return [lost](S&, P& p) {
      p.send(payload(1.2, json::array({event("splash", {{"pos", pos()}, {"lost", lost}})})));
    };
  };
  // This is the largest 32-bit signed number: adding to it overflows, and a loop or an effect per
  // lost gift would never finish in time. The next case takes 20000, small enough to look
  // plausible but still far too many to draw one by one.
  c.push_back({"SplashLosingAllTheGifts", "online_create", race(splash(2147483647))});
  c.push_back({"SplashLosing20000Gifts", "online_create", race(splash(20000))});
  c.push_back({"EverNewHouseGoblinAndObjectIds", "online_create", race([](S&, P& p) {
                 int n = 0;
                 // The counter runs on across messages, so no id comes twice: the first message
                 // holds 50000 to 50255, the next starts at 50256. Anything the game remembers per
                 // id would grow for three seconds. Of 256 events, 86 are deliveries, 85 goblins
                 // and 85 hats.
                 flood(p, 3.0, [&n](int i) {
                   json e = json::array();
                   for (int k = 0; k < 256; ++k, ++n) {
                     const int id = 50000 + n;
                     e.push_back(k % 3 == 0 ? event("deliver", {{"id", id},
                                                                {"h", id},
                                                                {"pos", pos()},
                                                                {"pts", 100},
                                                                {"combo", 1},
                                                                {"air", false},
                                                                {"star", false}})
                                 : k % 3 == 1
                                     ? event("goblin_ko", {{"id", id}, {"g", id}, {"pos", pos()}})
                                     : event("hat", {{"id", id}, {"o", id}, {"pos", pos()}}));
                   }
                   return payload(1.2 + i * 0.001, e);
                 });
               })});
  c.push_back({"AThousandPayloadsASecondOfEffects", "online_create", race([](S&, P& p) {
                 // The events are built once, outside the loop, so the time goes into sending.
                 // With a pause of a millisecond after each payload, the rate stays below 1000 a
                 // second, or 256000 events.
                 json e = json::array();
                 for (int k = 0; k < 256; ++k)
                   e.push_back(k % 2 ? event("miss", {{"id", k}, {"pos", pos()}})
                                     : event("ball_hit", {{"id", k}, {"pos", pos()}, {"lost", 1}}));
                 const auto end = Clock::now() + std::chrono::seconds(3);
                 for (int i = 0; Clock::now() < end; ++i) {
                   if (!p.send(payload(1.2 + i * 0.001, e))) return;
                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
               })});
  c.push_back({"PayloadsOfTenThousandEvents", "online_create", race([](S&, P& p) {
                 json e = json::array();
                 // Twenty payloads without a pause make 200000 events, though the times they
                 // carry, 1.2 to 2.15, cover less than a second of race.
                 for (int k = 0; k < 10000; ++k) e.push_back(event("bank", {{"pos", pos()}}));
                 for (int i = 0; i < 20; ++i) p.send(payload(1.2 + i * 0.05, e));
               })});
  c.push_back(
      {"SnapshotsAtTheEdgeOfTheNumbers", "online_create", race([](S&, P& p) {
         // These are finite doubles, but squaring one for a distance gives infinity, and neither
         // fits a float. Each is tried in x and then in y, with the other coordinate at 0.
         for (double v : {1e308, -1e308}) {
           p.send(payload(1.2, {}, snap(1.2, v, 0)));
           p.send(payload(1.25, {}, snap(1.25, 0, v)));
         }
         // Here the default course overflows as well: 300 times -1e308 is beyond a double, so x
         // becomes minus infinity, which nlohmann writes as null.
         json s = snap(-1e308);
         p.send(payload(0, {}, s));
         json stats = json::object();
         for (const char* k : {"deliveries", "throws", "misses", "burned", "crashes", "splashes",
                               "penguins", "aerial", "goblins", "depots", "best_combo", "hats"})
           stats[k] = -2147483648LL;
         json result = {{"route", 0},       {"score", 2147483647}, {"stars", 3},
                        {"finished", true}, {"bonus", 2147483647}, {"houses", -2147483648LL},
                        {"time", 1e308},    {"stats", stats}};
         // The result travels in an "end" event, so these figures arrive while the race is
         // running, and the ordinary snapshots that follow come after its end.
         p.send(payload(1.3, json::array({event("end", {{"result", result}})})));
       })});
  c.push_back(
      {"AHugeRankingTable", "online_create", lobby([](S&, P& p) {
         // First one table far longer than a screen could show, then 200 messages with three
         // tables of 50 rows each, 30000 rows in all, whose names are 40 wide letters: the first
         // strains size, the second repeated layout.
         json rows = json::array();
         for (int i = 0; i < 85000; ++i)
           rows.push_back({{"team", "T"}, {"stars", 1}, {"score", i}});
         p.send(json{{"t", "rank"}, {"data", {{"0", rows}}}});
         json fifty = json::array();
         for (int i = 0; i < 50; ++i)
           fifty.push_back({{"team", std::string(40, 'W')}, {"stars", 3}, {"score", i}});
         for (int i = 0; i < 200; ++i)
           p.send(json{{"t", "rank"}, {"data", {{"0", fifty}, {"1", fifty}, {"2", fifty}}}});
       })});
  // Frames of many empty objects, as long as the socket takes: reading one once cost the square
  // of their number (a second a frame), and a partner can send them through the relay.
  auto empties = [] {
    json list = json::array();
    for (int i = 0; i < 85000; ++i) list.push_back(json::object());
    return list;
  };
  c.push_back({"RaceFramesOfEmptyObjects", "online_create", race([empties](S&, P& p) {
                 // The frame is built once and sent again, so the script's own cost stays out of
                 // the timing. Its "d" is a list where payload() sends an object, so the frame is
                 // both large and of the wrong shape.
                 const json frame = {{"t", "r"}, {"d", empties()}};
                 for (int i = 0; i < 20; ++i)
                   if (!p.send(frame)) return;
               })});
  c.push_back({"ARankingOfEmptyRows", "online_create", lobby([empties](S&, P& p) {
                 const json frame = {{"t", "rank"}, {"data", {{"0", empties()}}}};
                 for (int i = 0; i < 10; ++i)
                   if (!p.send(frame)) return;
               })});
  c.push_back({"RoomMessagesAsFastAsTheyGo", "online_create", lobby([](S&, P& p) {
                 // The partner's name changes with each message, P0, P1 and so on up to P9998
                 // before it starts over, so the game cannot pass a message over as equal to the
                 // one before.
                 flood(p, 3.0, [](int i) { return room("BCDF", numbered("P", i % 9999)); });
               })});
  c.push_back({"ABurstOfThreeThousandRooms", "online_create", lobby([](S&, P& p) {
                 for (int i = 0; i < 3000; ++i) p.send(room("BCDF", numbered("Q", i)));
               })});
  c.push_back({"RacePayloadsOutsideARace", "online_create", lobby([](S&, P& p) {
                 json e = json::array();
                 for (int k = 0; k < 256; ++k)
                   e.push_back(event("splash", {{"pos", pos()}, {"lost", 15}}));
                 // The game is in a room but was never sent "start", so there is no race for these
                 // 300 payloads to act on.
                 for (int i = 0; i < 300; ++i) p.send(payload(1.0 + i * 0.05, e));
               })});
  c.push_back({"AnEnormousToken", "menu", [](S& s, P& p, int conn) {
                 if (conn == 0) {
                   if (!p.read_until("hello")) return;
                   mark(s);
                   p.send(json{{"t", "joined"}, {"id", 1}, {"token", std::string(200000, 'k')}});
                   // The pause gives the game time to take the token in before the connection
                   // drops. The second connection then shows whether a game holding such a token
                   // can still introduce itself; without a hello there, the case fails.
                   std::this_thread::sleep_for(std::chrono::milliseconds(300));
                   p.close();
                   return;
                 }
                 if (conn == 1 && !p.read_until("hello")) s.fail("no hello after the reconnection");
                 while (p.read()) {
                 }
               }});
  c.push_back({"StartWhileInNoRoom", "menu", [](S& s, P& p, int conn) {
                 if (conn > 0 || !p.read_until("hello")) return;
                 p.send(json{{"t", "joined"}, {"id", 1}, {"token", "tok1"}});
                 mark(s);
                 // The game has a connection and an id but never entered a room, so neither
                 // message applies to it. An "r" from the game would mean that it began a race all
                 // the same; a read that ends without one is the pass.
                 p.send(json{{"t", "partner_left"}});
                 p.send(json{{"t", "start"}, {"route", 0}, {"seed", 5}});
                 for (;;) {
                   auto m = p.read();
                   if (!m) return;
                   if (m->value("t", std::string()) == "r")
                     return s.fail("a race began without a room");
                 }
               }});
  c.push_back({"LongTextsEverywhere", "online_create", [](S& s, P& p, int conn) {
                 if (conn > 0 || !p.read_until("hello")) return;
                 // The id is 2^32 + 7, so cutting it to 32 bits would turn it into 7. A proper
                 // "joined" follows, since the game must still go on to create its room. The same
                 // number comes back below as the partner's id.
                 p.send(json{{"t", "joined"}, {"id", 4294967303LL}, {"token", "tok1"}});
                 p.send(json{{"t", "joined"}, {"id", 1}, {"token", "tok1"}});
                 if (!p.read_until("create")) return;
                 mark(s);
                 p.send(room(std::string(10000, 'B'), std::string(10000, 'n')));
                 json r = room();
                 r["room"]["players"][1]["id"] = 4294967303LL;
                 p.send(r);
                 p.send(json{{"t", "err"}, {"code", std::string(5000, '\n')}});
                 p.send(json{{"t", "err"}, {"code", std::string(100000, 'e')}});
                 // An ordinary room closes the sequence, so the game also has to take a valid
                 // message after the oversized ones.
                 p.send(room());
                 while (p.read()) {
                 }
               }});
  // Every kind with fields of the wrong type or size, then the race goes on.
  c.push_back({"WrongTypesAndSizesForEveryMessage", "online_create", race([](S&, P& p) {
                 // Eight values tried in every place below. Some may be valid in a given field,
                 // such as -1 for a speed; what matters is that each field meets every JSON type
                 // and an extreme number.
                 const json bad[] = {
                     json("x"),      json(1e308),   json(-1),   json::array(),
                     json::object(), json(nullptr), json(true), json(std::string(3000, 'z'))};
                 const char* kinds[] = {"joined", "room", "left",         "pong", "start",
                                        "r",      "err",  "partner_left", "rank"};
                 const char* keys[] = {"id",   "token", "room", "c",    "route",
                                       "seed", "d",     "msg",  "code", "data"};
                 // Nine kinds, ten keys and eight values make 720 messages. Each carries a single
                 // field besides "t", so the other fields its kind needs are absent as well.
                 for (const char* k : kinds)
                   for (const char* key : keys)
                     for (const json& v : bad) p.send(json{{"t", k}, {key, v}});
                 const char* ev[] = {"throw", "deliver", "burn",     "goblin_ko", "hat",
                                     "miss",  "ball",    "ball_hit", "crash",     "splash",
                                     "depot", "bank",    "finish",   "end",       "nogift"};
                 const char* fk[] = {"id",  "h",     "g",    "o",   "pos",   "from",   "to",  "T",
                                     "pts", "combo", "lost", "add", "bonus", "result", "kind"};
                 // One payload per kind of event, holding 15 fields times 8 values, 120 events. If
                 // reading stopped at the first bad event, the rest of that payload would go
                 // untried, but the other kinds would still arrive.
                 for (const char* k : ev) {
                   json e = json::array();
                   for (const char* key : fk)
                     for (const json& v : bad) e.push_back(event(k, {{key, v}}));
                   p.send(payload(1.3, e));
                 }
                 json s = snap(1.4);
                 // The loop walks `s` and changes a copy, so 11 of the 12 fields stay valid and
                 // the game cannot reject the snapshot for another reason. That makes 96
                 // snapshots.
                 for (auto& [key, v] : s.items()) {
                   for (const json& b : bad) {
                     json t = s;
                     t[key] = b;
                     p.send(payload(1.4, {}, t));
                   }
                 }
               })});
  return c;
}

// ---- the harness ----

long rss_kb(pid_t pid) {
  // The line reads like "VmRSS:   1234 kB"; std::stol skips the blanks and stops at the unit. A
  // process that has ended has no such line, which gives 0 and so never raises the peak.
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct GameRun {
  // The negative defaults make missing data fail: -1 does not read as a normal exit, and a
  // worst_work still at -1 fails the check for at least 0.
  int status = -1;
  std::string out;
  long growth_kb = 0;
  double worst_gap = -1;
  double worst_work = -1;
  long frames = 0;
};

GameRun run_game(const std::string& mode, hostile::Server& server) {
  static std::atomic<int> n{0};
  // The process id keeps test processes that run side by side apart, and the counter does the same
  // for cases within one process.
  const auto home = std::filesystem::temp_directory_path() /
                    ("tavro_hostile_" + std::to_string(getpid()) + "_" + std::to_string(n++));
  std::filesystem::create_directories(home);
  // The environment is written out in full instead of inherited, so settings in the caller's shell
  // cannot change the run.
  std::vector<std::string> env = {
      "HOME=" + home.string(),  "SDL_VIDEODRIVER=dummy",
      "SDL_AUDIODRIVER=dummy",  "TAVRO_SERVER=" + server.url(),
      "TAVRO_AUTOTEST=1",       "TAVRO_HEARTBEAT=1",
      "TAVRO_MODE=" + mode,     "TAVRO_SHOTS=" + (home / "shots").string(),
      "TAVRO_SHOT_EVERY=86400", "TAVRO_TEST_SECS=" + std::to_string(CASE_SECS)};
  // A sanitizer build is run with the options it was given, and a small quarantine:
  // AddressSanitizer otherwise keeps up to 256 MB of freed memory resident, which the memory bound
  // would count as the game's.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Sanitizer options are read from left to right, so the quarantine size goes last and wins over
  // one the caller gave.
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "quarantine_size_mb=16");
  if (const char* v = std::getenv("UBSAN_OPTIONS"))
    env.push_back(std::string("UBSAN_OPTIONS=") + v);
  // These pointers lead into the strings of `env`, so nothing may be added to `env` from here on:
  // if the vector moved its strings, the pointers could dangle.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = std::string(TAVRO_BIN_DIR) + "/zuzida-tavro";
  if (const char* b = std::getenv("TAVRO_HOSTILE_BIN")) bin = b;
  char* argv[] = {bin.data(), nullptr};

  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output goes into the pipe, where the frame figures are looked for later; standard
  // error stays the test's own.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  GameRun r;
  const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent must give up its copy of the writing end, or the reader would never see the end of
  // the output and join() would hang.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    ADD_FAILURE() << "cannot start " << bin;
    return r;
  }
  // The output is drained while the game runs, because a full pipe would block the game in a write
  // and look like a freeze. Until the join, `r.out` belongs to this thread, and the loop below
  // touches other fields.
  std::thread reader([&r, fd = fds[0]] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) r.out.append(buf, std::size_t(n));
    close(fd);
  });
  long base = -1, peak = 0;
  // Ten times the length of a case, so a slow machine or a sanitizer build still has time to
  // finish.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      r.status = st;
      break;
    }
    const long now = rss_kb(pid);
    if (server.started && base < 0) base = now;
    if (base >= 0) peak = std::max(peak, now);
    // At 16 times the limit, 1 GB, the verdict is settled, so the game is killed before it uses up
    // the machine's memory. The case then fails on its growth and on its exit status.
    if (base >= 0 && peak - base > 16 * MAX_GROWTH_KB) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      r.status = st;
      break;
    }
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waiting after the kill leaves no zombie behind. The status stays at -1, so the check for a
      // normal exit fails too.
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "the game did not quit in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Nothing may read the output before this: the reader finishes when the game has closed its end
  // of the pipe.
  reader.join();
  r.growth_kb = base >= 0 ? peak - base : 0;
  // If the line is missing, frames stays 0 and the other figures -1, and the test fails on them.
  if (auto at = r.out.find("frames="); at != std::string::npos)
    std::sscanf(r.out.c_str() + at, "frames=%ld worst_gap=%lf worst_work=%lf", &r.frames,
                &r.worst_gap, &r.worst_work);
  std::filesystem::remove_all(home);
  return r;
}

// googletest finds this by the type of its argument; without it, a failing case would be described
// by the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Hostile : public testing::TestWithParam<Case> {};

TEST_P(Hostile, KeepsDrawingKeepsItsMemoryAndQuits) {
  const Case& c = GetParam();
  // The callback refers to the server it is being passed to, so it must not run before the
  // constructor has returned. The game makes the first connection, and it learns the address
  // inside run_game.
  hostile::Server server([&server, &c](hostile::Peer& p, int conn) { c.script(server, p, conn); });
  const GameRun r = run_game(c.mode, server);
  std::printf("[hostile] %s worst_gap=%.3f worst_work=%.3f growth_mb=%.1f frames=%ld\n", c.name,
              r.worst_gap, r.worst_work, r.growth_kb / 1024.0, r.frames);
  // Without this a script that broke off early would pass: the baseline would never be taken and
  // the growth would be 0.
  EXPECT_TRUE(server.started) << "the script never reached its misbehaviour";
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_GT(r.frames, 30) << r.out;
  EXPECT_GE(r.worst_work, 0.0) << r.out;
  EXPECT_LT(r.worst_work, MAX_WORK);
  EXPECT_LT(r.growth_kb, MAX_GROWTH_KB);
  // Scripts report through fail(), and their findings are checked here, once the game has ended.
  EXPECT_EQ(server.failure(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
