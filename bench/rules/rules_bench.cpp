// Speed of the race rules: building a route, one step in the middle of a race, and whole races
// with the bots in both seats. A whole race should stay well under 5 ms.

#include <benchmark/benchmark.h>

#include "rules/bot_race.h"
#include "rules/route.h"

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

}  // namespace
