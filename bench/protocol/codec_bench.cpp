// What reading a frame costs as it grows, for the shapes hostile peers send: many empty objects
// (once quadratic), a ranking of many rows, and a frame at each limit. The complexity fit says
// whether the cost stays linear in the frame's length; past FRAME_VALUES a frame is refused
// where the limit is met, so its cost stops growing.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/codec.h"
#include "protocol/limits.h"

namespace {

using tavro::protocol::decode_server;

std::string empties(std::int64_t n) {
  std::string f = R"({"t":"r","d":[)";
  for (std::int64_t i = 0; i < n; ++i) f += i ? ",{}" : "{}";
  return f + "]}";
}

std::string ranking(std::int64_t rows) {
  std::string f = R"({"t":"rank","data":{"0":[)";
  for (std::int64_t i = 0; i < rows; ++i)
    f += std::string(i ? "," : "") + R"({"team":"Zelbo & Redi-riv","stars":2,"score":)" +
         std::to_string(i) + "}";
  return f + "]}}";
}

void run(benchmark::State& state, const std::string& frame) {
  for (auto _ : state) benchmark::DoNotOptimize(decode_server(frame).fault);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_EmptyObjects(benchmark::State& state) {
  run(state, empties(state.range(0)));
}
BENCHMARK(BM_EmptyObjects)->RangeMultiplier(2)->Range(1 << 10, 1 << 13)->Complexity();
// Past the value limit: 10k to 85k objects, each refused at the same point.
BENCHMARK(BM_EmptyObjects)->Arg(10'000)->Arg(40'000)->Arg(85'000);

void BM_RankingRows(benchmark::State& state) {
  run(state, ranking(state.range(0)));
}
BENCHMARK(BM_RankingRows)->RangeMultiplier(2)->Range(1 << 6, 1 << 11)->Complexity();
BENCHMARK(BM_RankingRows)->Arg(85'000);

// A string as long as a frame may be.
void BM_LongText(benchmark::State& state) {
  run(state,
      R"({"t":"err","msg":")" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\"}");
}
BENCHMARK(BM_LongText)->Range(1 << 10, tavro::protocol::FRAME_BYTES - 64)->Complexity();

}  // namespace
