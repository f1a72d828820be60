// tavro-sim: runs whole races with the bots in both seats, for balance and speed. One line per race
// and a summary per route, or the same as one JSON document with --json.

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rules/bot_race.h"
#include "rules/json/saved_race_json.h"
#include "rules/json/sim_event_json.h"
#include "rules/race_replay.h"
#include "rules/route.h"
#include "saved_race_file.h"
#include "tavro_version.h"

namespace {

// The defaults quoted here are the initial values in Options, so the two have to change together.
constexpr const char* USAGE =
    "usage: tavro-sim [--route N] [--seeds A-B] [--jobs N] [--json] [--events]\n"
    "       tavro-sim --verify FILE [--json]\n"
    "  --route N    route number, from 0 (default: every route)\n"
    "  --seeds A-B  seeds A to B inclusive, or one seed A; 1 to 9007199254740991 (default: 1-100)\n"
    "  --jobs N     races run on N threads at once, 1 to 256 (default: one per core); the\n"
    "               output is the same for any N, in seed order\n"
    "  --json       print the races and summaries as one JSON document\n"
    "  --verify FILE  replay the race saved in FILE (as race-shot --record and the autoplay\n"
    "               driver write it) and print the replay's result; exit 0 when it is the\n"
    "               saved result, 1 when it differs or the file is refused\n"
    "  --events     also print each race's event log: every event with its step number\n"
    "  --version    print the version and quit\n"
    "The wall-clock speed goes to stderr.\n";

// What the command line asks for. The initial values stand for options that are not given, and a
// repeated option keeps its last value.
struct Options {
  std::vector<int> routes{0, 1, 2};
  int64_t first = 1;
  int64_t last = 100;
  bool json = false;
  std::string verify;  // a saved race to replay instead of racing
  bool events = false;
  // hardware_concurrency() may return 0 when the count is unknown, so max() keeps at least one
  // job.
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
};

// Accepts the text only when the whole of it is one decimal number. from_chars reports empty text,
// a leading plus or space and overflow as errors; for "12x" it stops at the x, and the end check
// turns that into nullopt.
std::optional<int64_t> parse_int(std::string_view s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Fills `o` from the arguments; an error message on bad input.
std::optional<std::string> parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--json") {
      o.json = true;
    } else if (a == "--verify") {
      if (i + 1 >= argc) return std::string(a) + " needs a file";
      o.verify = argv[++i];
      // main() reads an empty path as no --verify at all, so an empty argument has to be refused
      // here; otherwise a race run would start instead of a replay.
      if (o.verify.empty()) return std::string(a) + " needs a file";
    } else if (a == "--events") {
      o.events = true;
    } else if (a == "--route" || a == "--seeds" || a == "--jobs") {
      if (i + 1 >= argc) return std::string(a) + " needs a value";
      const std::string_view v = argv[++i];
      if (a == "--route") {
        const auto n = parse_int(v);
        if (!n || *n < 0 || *n >= tavro::Route::route_count()) {
          return "bad route '" + std::string(v) + "': expected 0 to " +
                 std::to_string(tavro::Route::COUNT - 1);
        }
        o.routes = {static_cast<int>(*n)};
      } else if (a == "--jobs") {
        const auto n = parse_int(v);
        if (!n || *n < 1 || *n > 256) return "bad jobs '" + std::string(v) + "': expected 1 to 256";
        o.jobs = static_cast<int>(*n);
      } else {
        // Splits at the first dash: "3-7" gives 3 and 7. With no dash, substr(0, npos) is the
        // whole text and the last seed equals the first, so "5" runs one seed. "-5" and "5-" each
        // leave an empty half, which parse_int refuses.
        const auto dash = v.find('-');
        const auto a1 = parse_int(v.substr(0, dash));
        const auto b1 = dash == std::string_view::npos ? a1 : parse_int(v.substr(dash + 1));
        // Range and order are checked before the seeds are stored, so last - first + 1 is at least
        // 1 wherever the count is worked out later.
        if (!a1 || !b1 || !tavro::Route::seed_ok(*a1) || !tavro::Route::seed_ok(*b1) || *b1 < *a1) {
          return "bad seeds '" + std::string(v) +
                 "': expected A-B with 1 <= A <= B <= " + std::to_string(tavro::Route::SEED_MAX);
        }
        o.first = *a1;
        o.last = *b1;
      }
    } else if (a == "--help" || a == "-h") {
      // An empty message means help was asked for; main() tells it from an error by that and exits
      // 0 rather than 2.
      return std::string();
    } else {
      return "unknown argument '" + std::string(a) + "'";
    }
  }
  return std::nullopt;
}

// Running totals for one route; the means and the finish rate are divided out when the summary is
// written.
struct Summary {
  int races = 0;
  int finished = 0;
  double deliveries = 0.0;
  double score = 0.0;
  int stars[4] = {0, 0, 0, 0};
  double sim_seconds = 0.0;
  double cpu_seconds = 0.0;
};

// One race as the report needs it.
struct Race {
  tavro::RaceResult result;
  double sim_seconds = 0.0;
  double cpu_seconds = 0.0;
  // [step, event] pairs, with --events: two builds of the rules agree only if these agree.
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
};

// Seconds of CPU time, of use only as the difference of two calls on the same thread. The
// per-thread clock leaves out time spent waiting for a core.
double thread_cpu_seconds() {
  timespec ts{};
  // A page has one thread and no per-thread clock: the process's time is the thread's.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
    return double(std::clock()) / CLOCKS_PER_SEC;
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Every route's races, route by route in seed order, on `jobs` threads that each take the next
// race as they finish one. The races are independent, so the results are those of one thread.
std::vector<Race> run_races(const Options& o) {
  // A race's index encodes its route and seed: i / seeds picks the route and i % seeds the offset
  // from the first seed. With three routes and seeds 1-100 there are 300 races, and i = 250 is
  // routes[2] with seed 51. main() reads the list by the same layout.
  const auto seeds = static_cast<size_t>(o.last - o.first + 1);
  const size_t n = seeds * o.routes.size();
  // Sized in full before the threads start, so the elements do not move, and each race writes only
  // to its own slot without a lock.
  std::vector<Race> races(n);
  std::atomic<size_t> next{0};
  auto work = [&] {
    // next++ hands out each index once, whichever thread asks. A thread ends when it draws an
    // index of n or more, so next finishes above n.
    for (size_t i; (i = next++) < n;) {
      const double c0 = thread_cpu_seconds();
      tavro::BotRace race(o.routes[i / seeds], o.first + static_cast<int64_t>(i % seeds));
      int64_t step = 0;
      if (o.events) {
        // Captures step by reference, so an event carries the count at the moment it is raised.
        // The count goes up after step() returns, so events of the first step are numbered 0.
        race.on_event = [&races, &step, i](const tavro::SimEvent& e) {
          races[i].events.push_back({step, tavro::encode_event(e)});
        };
      }
      while (!race.sim().over) {
        race.step();
        ++step;
      }
      races[i].result = race.sim().result();
      races[i].sim_seconds = race.sim().t;
      races[i].cpu_seconds = thread_cpu_seconds() - c0;
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread also works. With 8 jobs and 3 races, two threads are
  // started and the caller makes the third; with one job the pool stays empty.
  for (int64_t j = 1; j < std::min<int64_t>(o.jobs, static_cast<int64_t>(n)); ++j) {
    pool.emplace_back(work);
  }
  work();
  // The workers hold references to races, next and o, so they must have ended before this function
  // returns.
  for (auto& t : pool) t.join();
  return races;
}

// Replays a saved race and says whether it gives the saved result.
int verify(const Options& o) {
  const tavro::SavedRace saved = cli::read_saved_race(o.verify);
  if (!saved) {
    std::printf("refused: %s\n", saved.error.c_str());
    return 1;
  }
  const auto c0 = std::chrono::steady_clock::now();
  const tavro::Replay r = tavro::replay_record(saved.record);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count();
  // A refused replay counts as a difference whatever its result holds, because r is tested first.
  const bool same = r && r.result == saved.result;
  if (o.json) {
    nlohmann::ordered_json doc = {
        {"route", saved.record.route},
        {"seed", saved.record.seed},
        {"steps", saved.record.pilot.size()},
        {"throws", saved.record.throws.size()},
        {"replay", r ? "ok" : std::string(tavro::replay_error_name(r.error))},
        {"result", tavro::encode_result(r.result)},
        {"matches", same}};
    std::puts(doc.dump(2).c_str());
  } else {
    const tavro::RaceResult& res = r.result;
    std::printf("route %d seed %lld: %zu steps, %zu throws\n", saved.record.route,
                static_cast<long long>(saved.record.seed), saved.record.pilot.size(),
                saved.record.throws.size());
    if (!r)
      std::printf("replay refused: %s\n", std::string(tavro::replay_error_name(r.error)).c_str());
    std::printf("replay: score %d, stars %d, %s, time %.1f, deliveries %d of %d\n", res.score,
                res.stars, res.finished ? "finished" : "not finished", res.time,
                res.stats.deliveries, res.houses);
    if (same) {
      std::printf("matches the saved result\n");
    } else {
      std::printf("DIFFERS from the saved result (score %d, stars %d)\n", saved.result.score,
                  saved.result.stars);
    }
  }
  std::fprintf(stderr, "tavro-sim: replayed in %.2f ms\n", ms);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (tavro::print_version_if_asked(argc, argv, "tavro-sim")) return 0;
  Options opt;
  if (auto err = parse_args(argc, argv, opt)) {
    if (err->empty()) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    std::fprintf(stderr, "tavro-sim: %s\n%s", err->c_str(), USAGE);
    return 2;
  }
  // --verify takes over the whole run: routes, seeds, jobs and events have no effect with it,
  // while --json still picks the output format.
  if (!opt.verify.empty()) return verify(opt);

  const auto t0 = std::chrono::steady_clock::now();
  // The races have all ended before the report starts, so its rows come out in seed order however
  // the threads finished.
  const std::vector<Race> all = run_races(opt);
  const auto seeds = static_cast<size_t>(opt.last - opt.first + 1);
  nlohmann::ordered_json doc = {{"routes", nlohmann::ordered_json::array()}};
  for (size_t ri = 0; ri < opt.routes.size(); ++ri) {
    const int route = opt.routes[ri];
    Summary sum;
    nlohmann::ordered_json races = nlohmann::ordered_json::array();
    if (!opt.json) {
      std::printf("route %d \"%s\"\n", route,
                  std::string(tavro::Route::DEFS[static_cast<size_t>(route)].name).c_str());
      std::printf("%8s %8s %6s %10s %6s %5s %7s %8s\n", "seed", "finished", "time", "houses",
                  "score", "stars", "crashes", "splashes");
    }
    // First race of this route in the list from run_races(): with 100 seeds, ri = 0, 1 and 2 start
    // at 0, 100 and 200. The seed count must be worked out as it is there.
    const size_t at = seeds * ri;
    for (size_t i = 0; i < seeds; ++i) {
      const int64_t seed = opt.first + static_cast<int64_t>(i);
      const Race& race = all[at + i];
      const tavro::RaceResult& r = race.result;
      sum.cpu_seconds += race.cpu_seconds;
      sum.sim_seconds += race.sim_seconds;
      sum.races += 1;
      sum.finished += r.finished ? 1 : 0;
      sum.deliveries += r.stats.deliveries;
      sum.score += r.score;
      // The rating is used as an index into four counters, so it has to lie between 0 and 3.
      sum.stars[r.stars] += 1;
      if (opt.json) {
        races.push_back({{"seed", seed},
                         {"finished", r.finished},
                         {"time", r.time},
                         {"deliveries", r.stats.deliveries},
                         {"houses", r.houses},
                         {"score", r.score},
                         {"stars", r.stars},
                         {"crashes", r.stats.crashes},
                         {"splashes", r.stats.splashes}});
        if (opt.events) races.back()["events"] = race.events;
      } else {
        std::printf("%8lld %8s %6.1f %5d/%-4d %6d %5d %7d %8d\n", static_cast<long long>(seed),
                    r.finished ? "yes" : "no", r.time, r.stats.deliveries, r.houses, r.score,
                    r.stars, r.stats.crashes, r.stats.splashes);
        for (const auto& entry : race.events) {
          std::printf("event %lld %s\n", static_cast<long long>(seed), entry.dump().c_str());
        }
      }
    }
    // A double, so the divisions below keep their fractions: 87 finished of 100 gives 0.87 in the
    // JSON and 87.0 % in the text. It is at least 1, since parse_args refuses an empty seed range.
    const double n = sum.races;
    // Avoids dividing by zero when the clock is too coarse to register the races. 9000 simulated
    // seconds in 3 CPU seconds give 3000.
    const double speed = sum.cpu_seconds > 0.0 ? sum.sim_seconds / sum.cpu_seconds : 0.0;
    if (opt.json) {
      doc["routes"].push_back(
          {{"route", route},
           {"races", races},
           {"summary",
            {{"races", sum.races},
             {"finish_rate", sum.finished / n},
             {"mean_deliveries", sum.deliveries / n},
             {"mean_score", sum.score / n},
             {"stars", {sum.stars[0], sum.stars[1], sum.stars[2], sum.stars[3]}},
             {"sim_seconds_per_cpu_second", speed}}}});
    } else {
      std::printf(
          "summary route %d: %d races, finish rate %.1f %%, mean deliveries %.2f of %d, mean score "
          "%.1f, stars 0:%d 1:%d 2:%d 3:%d, %.0f simulated s per CPU s\n\n",
          route, sum.races, 100.0 * sum.finished / n, sum.deliveries / n,
          tavro::Route::DEFS[static_cast<size_t>(route)].houses, sum.score / n, sum.stars[0],
          sum.stars[1], sum.stars[2], sum.stars[3], speed);
    }
  }
  // The text report is printed as the loop goes, but the JSON is one document and has to wait
  // until the last route is in it.
  if (opt.json) std::puts(doc.dump(2).c_str());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "tavro-sim: %zu races in %.2f s on %d jobs, %.0f races/s\n", all.size(),
               wall, opt.jobs, wall > 0.0 ? double(all.size()) / wall : 0.0);
  return 0;
}
