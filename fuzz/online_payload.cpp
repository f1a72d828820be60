// The race traffic of an online race, as the partner's device sends it: each line of the input is
// one payload ("d" of an "r" frame), read through the protocol's codec as the game reads it, then
// handed in order to a host (whose race runs a step between payloads) and to a guest mirroring it
// (a frame between payloads, a throw of its own now and then). Whatever arrives, neither side may
// fault, and what the mirror shows stays a race the route can hold.

#include "game/online_payload.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "game/online_guest.h"
#include "game/online_host.h"
#include "protocol/codec.h"
#include "rules/race_sim.h"
#include "rules/route.h"

using namespace tavro;

namespace {

constexpr double FRAME = 1.0 / 60.0;

const Route& route() {
  static const Route r = Route::create(1, 42);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  RaceSim host_sim(route()), guest_sim(route());
  int sent = 0;
  OnlineHost host(host_sim, [&sent](const nlohmann::json&) { ++sent; });
  OnlineGuest guest(guest_sim, [&sent](const nlohmann::json&) { ++sent; });
  std::size_t at = 0;
  for (int n = 0; at <= input.size() && n < 64; ++n) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    const std::string frame = R"({"t":"r","d":)" + std::string(input.substr(at, end - at)) + "}";
    at = end + 1;
    const protocol::ServerFrame in = protocol::decode_server(frame);
    if (!in.ok()) continue;
    // As the race's link takes it: the payload's text, which the codec wrote back from what it
    // read within the frame's limits.
    const nlohmann::json d =
        nlohmann::json::parse(std::get<protocol::Relay>(in.message).d, nullptr, false);
    if (d.is_discarded()) continue;

    host.on_payload(d);
    host_sim.step(FRAME);
    for (const SimEvent& e : host_sim.events) host.queue(e);
    host_sim.events.clear();
    host.frame(FRAME);

    guest.on_payload(d);
    guest.frame(FRAME);
    if (n % 3 == 2) guest.predict_throw(guest_sim.pos, guest_sim.pos + Vec2{150, -40});
    for (const SimEvent& e : guest_sim.events) FUZZ_CHECK(OnlinePayload::fits_route(e, route()));
    guest_sim.events.clear();
    FUZZ_CHECK(guest.snaps().size() <= OnlineGuest::MAX_SNAPS);
    FUZZ_CHECK(guest_sim.delivered.size() <= route().houses.size());
  }
  return 0;
}
