#pragma once
// The race traffic of an online race, as it travels inside the relay's "r" envelope: the host's
// "s" (its sled's snapshot and the events since the last one), the guest's "th" (one throw) and
// its "ack" (the newest snapshot it holds). One variant of the three, `Payload`, and one reader
// of it: the two sides never look at a payload's JSON themselves.
// Everything here reads what the partner's device sent, so every decoder takes any JSON value,
// never throws, and turns anything malformed into an empty optional: a bad payload is dropped
// whole, a bad event inside a good "s" is dropped alone and the rest kept.
//
// Beyond the types, the decoders hold what the mirror relies on: flight and snowball times that
// are finite and short (a flight that never lands would never be pruned), ids inside the range of
// the sender's side, and a cap on the events of one payload.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/messages.h"
#include "rules/route.h"
#include "rules/sim_event.h"
#include "rules/sim_records.h"
#include "rules/vec2.h"

namespace tavro {

// One throw of the guest, as it asks the host to make it.
struct ThrowPayload {
  int id = 0;
  Vec2 from;
  Vec2 to;
  double tl = -1.0;  // landing time the guest expects; -1 when it gave none
  bool operator==(const ThrowPayload&) const = default;
};

// The host's snapshot with the events it emitted since the previous one, in order.
struct SnapPayload {
  SimSnapshot s;
  std::vector<SimEvent> e;
  int dropped = 0;    // event records that did not decode and were left out
  bool slow = false;  // the host sends slower than its full rate: its link cannot take more
};

// The guest's word on the newest snapshot it holds: that snapshot's race time in simulation
// steps, how long its frame may have kept it waiting, and whether the race's end is in (the host
// then stops sending the end again).
struct AckPayload {
  long long t = 0;
  long long held_ms = 0;
  bool end = false;
  bool operator==(const AckPayload&) const = default;
};

enum class PayloadKind { Snap, Throw, Ack };
using Payload = std::variant<SnapPayload, ThrowPayload, AckPayload>;

class OnlinePayload {
 public:
  // The guest numbers its throws above this, so they never meet the host's own flight ids.
  static constexpr int GUEST_ID_BASE = 100000;
  // Far more than one snapshot period ever holds; the rest of a larger list is dropped.
  static constexpr std::size_t MAX_EVENTS = 256;
  // No flight or snowball lasts longer; the real ones last at most about 0.8 s.
  static constexpr double MAX_FLIGHT_T = 5.0;
  // Far past any point of any route and any race clock: a snapshot or an event beyond them is
  // dropped, as drawing it would leave the camera (and every sum after it) out in the void.
  static constexpr double MAX_COORD = 1e6;
  static constexpr double MAX_CLOCK = 3600.0;

  // Whether an event's ids and counts are ones a race on `route` can produce: houses, objects,
  // goblins and depots of the route, a loss no larger than a full sled, scores and combos a
  // delivery can earn, and an end whose result is possible on the route. The mirror keeps id
  // sets and draws effects by these numbers, so nothing larger may reach it.
  static bool fits_route(const SimEvent& e, const Route& route);

  // The payload's kind; none when its "k" is missing, unknown, or it is not an object.
  static std::optional<PayloadKind> kind(const nlohmann::json& d);
  // Any payload, by its kind; a snapshot's short list is read against `base` (see decode_snap).
  // Empty when the kind is unknown or the payload does not decode.
  static std::optional<Payload> decode(const nlohmann::json& d, const SimSnapshot* base = nullptr);

  static nlohmann::json encode_throw(const ThrowPayload& p);
  static std::optional<ThrowPayload> decode_throw(const nlohmann::json& d);
  static nlohmann::json encode_ack(const AckPayload& a);
  static std::optional<AckPayload> decode_ack(const nlohmann::json& d);

  // The "s" payload of a snapshot and the already encoded events. On the wire the snapshot is a
  // list of whole numbers in a fixed order: the race time in simulation steps, the position in
  // units, the heading in hundredths of a radian, then air, stun and splash in hundredths and
  // the gifts, score and combo, then the velocity. Given the `base` the partner already holds
  // (the previous payload's snapshot), the list stops after the heading, or after the last of
  // air..combo that changed, and leaves the velocity out: the partner takes the rest from its
  // base and the velocity from the move since it. An empty event list is left out.
  static nlohmann::json encode_snap(const SimSnapshot& s, const nlohmann::json& events,
                                    const SimSnapshot* base = nullptr, bool slow = false);
  // Reads both that list and a snapshot record. A short list needs the `base` it was written
  // against (nothing without one).
  static std::optional<SnapPayload> decode_snap(const nlohmann::json& d,
                                                const SimSnapshot* base = nullptr);
  // A snapshot as the wire carries it: what the partner decodes from a full list.
  static SimSnapshot quantised(const SimSnapshot& s);

  // Whether a room member (Net::partner(), null when there is none) is connected.
  // A payload that only tells the guest how the race ended: a result record (JSON text) as the
  // "end" event the guest's race ends with. Empty when the result does not decode.
  static std::string end_payload(const std::string& result);
  static bool partner_online(const protocol::RoomPlayer* partner);
};

}  // namespace tavro
