// The cost of relaying one race payload inside the lobby (parse, check, forward), without sockets.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "lobby.h"

namespace {

// Stands in for a socket: frames handed to it are dropped, and DoNotOptimize keeps the compiler
// from discarding the pointer as unused.
class NullPeer : public relay::Peer {
 public:
  void send(std::shared_ptr<const std::string> f) override { benchmark::DoNotOptimize(f); }
  void close() override {}
};

void BM_LobbyRelayPayload(benchmark::State& state) {
  relay::LobbyOptions opt;
  opt.log = false;
  relay::Lobby lobby(nullptr, opt);
  NullPeer pa, pb;
  auto a = lobby.attach(&pa), b = lobby.attach(&pb);
  lobby.handle(a, R"({"t":"hello","name":"Ana","token":""})");
  lobby.handle(b, R"({"t":"hello","name":"Bia","token":""})");
  // Learn the code through a recording peer.
  struct CodePeer : relay::Peer {
    std::string last;
    // Copies the text and overwrites the previous frame, so last holds just the newest one.
    void send(std::shared_ptr<const std::string> f) override { last = *f; }
    void close() override {}
  } cp;
  auto c = lobby.attach(&cp);
  lobby.handle(c, R"({"t":"hello","name":"Caio","token":""})");
  lobby.handle(c, R"({"t":"create"})");
  // Relies on the newest frame after "create" being the one that carries room.code, so this must
  // run before anything else is sent to cp.
  auto code = nlohmann::json::parse(cp.last)["room"]["code"].get<std::string>();
  // The raw strings supply the quotes around the code: ABCD would give {"t":"join","code":"ABCD"}.
  lobby.handle(a, R"({"t":"join","code":")" + code + R"("})");
  std::string frame = R"({"t":"r","d":{"k":"s","t":12.5,"p":[1022.5,-31.25],"v":[400.1,2.5],)"
                      R"("r":0.12,"sc":1450,"g":4,"cb":2,"e":[{"k":"deliver","h":12,"pts":140}],)"
                      R"("pad":")" +
                      std::string(200, 'x') + R"("}})";
  // The frame is built once beforehand, so its assembly stays out of the timing.
  for (auto _ : state) lobby.handle(a, frame);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(frame.size()));
}
BENCHMARK(BM_LobbyRelayPayload);

}  // namespace
