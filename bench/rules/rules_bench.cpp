// Speed of the race rules: building a route, one step in the middle of a race, and whole races
// with the bots in both seats (a whole race should stay well under 5 ms), the rules' own math
// functions beside the C library's, and the race record: the verification of a record (decode
// and replay, as a server checks a report; goal: over 300 per second on one core) and the
// record's size for bot races and for races driven by noisy hands.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "noisy_race.h"
#include "rules/bot_race.h"
#include "rules/race_replay.h"
#include "rules/route.h"
#include "rules/xmath.h"

namespace {

using tavro::BotRace;

void BM_RouteCreate(benchmark::State& state) {
  int64_t seed = 1;
  for (auto _ : state) {
    auto r = tavro::Route::create(state.range(0), seed++);
    benchmark::DoNotOptimize(r.decor.data());
  }
}
BENCHMARK(BM_RouteCreate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The second after 90 s of a bot race: each iteration restores the same mid-race state and runs
// its 60 steps, so the figure per step is that of a step with everything a race holds by then.
void BM_StepMidRace(benchmark::State& state) {
  BotRace mid(state.range(0), 7);
  while (mid.sim().t < 90.0 && !mid.sim().over) mid.step();
  constexpr int STEPS = 60;
  for (auto _ : state) {
    state.PauseTiming();
    BotRace race = mid;
    state.ResumeTiming();
    for (int i = 0; i < STEPS; ++i) race.step();
    benchmark::DoNotOptimize(race.sim().pos);
  }
  state.counters["per_step"] = benchmark::Counter(
      STEPS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepMidRace)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A whole race, route generation included, until "end".
void BM_WholeRace(benchmark::State& state) {
  int64_t seed = 1;
  double simulated = 0.0;
  for (auto _ : state) {
    BotRace race(state.range(0), seed++);
    race.run();
    simulated += race.sim().t;
  }
  state.counters["sim_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeRace)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The rules' own math beside the C library's, per call, over arguments like the race's.
template <double (*F)(double)>
void BM_Math(benchmark::State& state) {
  std::vector<double> xs;
  for (int i = 0; i < 1024; ++i) xs.push_back(0.7 + 0.0371 * i);
  for (auto _ : state) {
    for (double x : xs) benchmark::DoNotOptimize(F(x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
double c_sin(double x) {
  return std::sin(x);
}
double c_atan(double x) {
  return std::atan2(x - 20.0, 270.0);
}
double c_exp(double x) {
  return std::exp(-x);
}
double x_atan(double x) {
  return tavro::xm::atan2(x - 20.0, 270.0);
}
double x_exp(double x) {
  return tavro::xm::exp(-x);
}
BENCHMARK(BM_Math<tavro::xm::sin>)->Name("BM_Math/sin/rules");
BENCHMARK(BM_Math<c_sin>)->Name("BM_Math/sin/libc");
BENCHMARK(BM_Math<x_atan>)->Name("BM_Math/atan2/rules");
BENCHMARK(BM_Math<c_atan>)->Name("BM_Math/atan2/libc");
BENCHMARK(BM_Math<x_exp>)->Name("BM_Math/exp/rules");
BENCHMARK(BM_Math<c_exp>)->Name("BM_Math/exp/libc");

// Decoding and replaying the text of a bot race's record, route generation included: what the
// server spends on one report. Every iteration verifies another of 16 recorded races.
void BM_VerifyRecord(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int64_t seed = 1; seed <= 16; ++seed) {
    BotRace race(state.range(0), seed);
    race.run();
    texts.push_back(tavro::record_to_text(race.sim().record));
  }
  size_t i = 0;
  for (auto _ : state) {
    const tavro::RecordDecode d = tavro::record_from_text(texts[i++ % texts.size()]);
    const tavro::Replay r = tavro::replay_record(d.record);
    benchmark::DoNotOptimize(r.result.score);
    if (!d || !r) state.SkipWithError("a record did not verify");
  }
  state.counters["per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRecord)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Record sizes, as bytes and as the base64 text a message carries: the median and the largest of
// 300 bot races (100 per route) and of 30 races by noisy hands (10 per route). The timing is
// that of playing the races and means nothing.
void sizes(benchmark::State& state, const std::vector<size_t>& bytes) {
  std::vector<size_t> b = bytes;
  std::sort(b.begin(), b.end());
  state.counters["p50_bytes"] = double(b[b.size() / 2]);
  state.counters["max_bytes"] = double(b.back());
  state.counters["p50_text"] = double((b[b.size() / 2] + 2) / 3 * 4);
  state.counters["max_text"] = double((b.back() + 2) / 3 * 4);
}

void BM_RecordSizeBots(benchmark::State& state) {
  std::vector<size_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    for (int route = 0; route < 3; ++route) {
      for (int64_t seed = 1; seed <= 100; ++seed) {
        BotRace race(route, seed);
        race.run();
        bytes.push_back(tavro::encode_record(race.sim().record).size());
      }
    }
  }
  sizes(state, bytes);
}
BENCHMARK(BM_RecordSizeBots)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordSizeNoisyHands(benchmark::State& state) {
  std::vector<size_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    for (int route = 0; route < 3; ++route) {
      for (int64_t seed = 1; seed <= 10; ++seed) {
        tavro::testing::NoisyRace race(route, seed);
        race.run();
        bytes.push_back(tavro::encode_record(race.sim.record).size());
      }
    }
  }
  sizes(state, bytes);
}
BENCHMARK(BM_RecordSizeNoisyHands)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
