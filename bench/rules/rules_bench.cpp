// Speed of the race rules: building a route, one step in the middle of a race, and whole races
// with the bots in both seats (a whole race should stay well under 5 ms), and the rules' own math
// functions beside the C library's.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "rules/bot_race.h"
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

}  // namespace
