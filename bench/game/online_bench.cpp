// What the online race costs a device per frame: the guest's mirror frame over a full buffer of
// snapshots, and the decoding of one host payload with a few events.

#include <benchmark/benchmark.h>

#include "game/online_guest.h"
#include "game/online_payload.h"
#include "rules/json/sim_event_json.h"
#include "rules/route.h"

namespace tavro {
namespace {

nlohmann::json payload(double t, int events) {
  SimSnapshot s;
  s.t = t;
  s.x = 300.0 + t * 270.0;
  nlohmann::json e = nlohmann::json::array();
  for (int i = 0; i < events; ++i) {
    SimEvent d{EventKind::Deliver};
    d.id = i + 1;
    d.h = i;
    e.push_back(encode_event(d));
  }
  return OnlinePayload::encode_snap(s, e);
}

void BM_GuestMirrorFrame(benchmark::State& state) {
  RaceSim sim(Route::create(0, 1));
  OnlineGuest guest(sim, nullptr);
  for (int i = 0; i < 30; ++i) guest.on_payload(payload(1.0 + i * 0.05, 0));
  for (auto _ : state) {
    guest.frame(0.0);
    benchmark::DoNotOptimize(sim.pos);
  }
}
BENCHMARK(BM_GuestMirrorFrame);

void BM_GuestPayload(benchmark::State& state) {
  RaceSim sim(Route::create(0, 1));
  OnlineGuest guest(sim, nullptr);
  const std::string text = payload(2.0, static_cast<int>(state.range(0))).dump();
  for (auto _ : state) {
    guest.on_payload(nlohmann::json::parse(text));
  }
}
BENCHMARK(BM_GuestPayload)->Arg(0)->Arg(4);

}  // namespace
}  // namespace tavro
