// What reading the settings file costs at start-up, before the first frame, for files of many
// keys (once quadratic) up to the size the store takes.
#include <benchmark/benchmark.h>

#include <string>

#include "services/config_file.h"

namespace {

std::string keys(std::int64_t n) {
  std::string text = "[p]\n";
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string v = std::to_string(i);
    text.append(1, 'k').append(v).append(" = ").append(v).append(1, '\n');
  }
  return text;
}

void BM_ParseKeys(benchmark::State& state) {
  const std::string text = keys(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tavro::ConfigFile::parse(text).skipped_lines());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseKeys)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 300'000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
