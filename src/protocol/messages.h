#pragma once
// Every message of the relay protocol as a typed record: what a client sends (`ClientMessage`)
// and what the relay sends back (`ServerMessage`). Each record names its kind, the "t" it
// travels under; `codec.h` turns records into frames and frames into records, checking every
// field against `limits.h`.
//
// The relay, the game's relay client and the load tool all build on this one library rather
// than each keeping its own reader: a kind, a field or a limit is then written once, and the two
// ends agree on it by construction (a name the settings screen accepts is a name the relay
// accepts; a room the relay sends is one the client decodes). The records need only the standard
// library; the JSON library stays inside the codec (`codec.cpp`, `fields.cpp`), so what includes
// this header parses no JSON header, and linking the library brings in neither SDL nor the
// network stack. Race traffic ("r") is the one exception on the relay's side: frames of the usual
// shape are checked by its own allocation-free scanner and forwarded byte for byte, and only the
// unusual ones come here.
//
// Two records carry JSON the codec does not read as text: `Relay::d`, the race traffic that the
// relay passes from one member to the other without reading it (the race decodes it, strictly, in
// its own codec), and `ReportEnd::result`, the rest of the race's result record, whose score and
// stars (the only part the relay reads) travel as fields of their own.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "protocol/limits.h"
#include "protocol/refusal_code.h"
#include "protocol/role.h"

namespace tavro::protocol {

// How a reported race was played. A client reports `Local`, `SoloPilot` and `SoloDeliver` races
// with "score"; the relay files races reported with "end" as `Online`.
enum class ReportMode { Local, SoloPilot, SoloDeliver, Online };
std::string_view report_mode_name(ReportMode m);
std::optional<ReportMode> report_mode_from(std::string_view s);

struct RoomPlayer {
  PlayerId id = 0;
  std::string name;
  Role role = Role::Pilot;
  bool online = false;
  bool operator==(const RoomPlayer&) const = default;
};

// A room as the relay shows it to its members; an empty code means no room.
struct RoomState {
  std::string code;
  PlayerId owner = 0;
  int route = 0;
  std::vector<RoomPlayer> players;

  bool empty() const { return code.empty(); }
  // The member with `id`, or null.
  const RoomPlayer* member(PlayerId id) const;
  // The first member whose id is not `id`, or null.
  const RoomPlayer* other_than(PlayerId id) const;
  // The member holding `role`, or null.
  const RoomPlayer* in_role(Role role) const;
  // Both places taken and both members connected.
  bool ready() const;
  bool operator==(const RoomState&) const = default;
};

struct RankRow {
  std::string team;
  int stars = 0;
  int score = 0;
  // The run's number in the relay's ranking, by which its record is asked for ("watch"); 0 for
  // a row that cannot be watched (a relay that does not number its rows).
  int id = 0;
  bool operator==(const RankRow&) const = default;
};

// The best rows of every route, best first; a route without entries has an empty list.
struct RankTable {
  std::array<std::vector<RankRow>, ROUTES> routes;
  bool operator==(const RankTable&) const = default;
};

// ---- both ways ----

// Race traffic for the other member of the room: `d` is the payload's JSON text (one value; what
// does not parse is sent as null), decoded, strictly, by the race's own codec.
struct Relay {
  static constexpr std::string_view kind = "r";
  std::string d;
  bool operator==(const Relay&) const = default;
};

// ---- client to relay ----

// The first message of every connection: who this is, and the token of a previous connection.
struct Hello {
  static constexpr std::string_view kind = "hello";
  std::string name;
  std::string token;
  bool operator==(const Hello&) const = default;
};
// `c` is the sender's clock in milliseconds; the answer echoes it.
struct Ping {
  static constexpr std::string_view kind = "ping";
  double c = 0;
  bool operator==(const Ping&) const = default;
};
struct Leave {
  static constexpr std::string_view kind = "leave";
  bool operator==(const Leave&) const = default;
};
struct CreateRoom {
  static constexpr std::string_view kind = "create";
  bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {
  static constexpr std::string_view kind = "join";
  std::string code;
  bool operator==(const JoinRoom&) const = default;
};
struct Rename {
  static constexpr std::string_view kind = "name";
  std::string name;
  bool operator==(const Rename&) const = default;
};
struct SwapRoles {
  static constexpr std::string_view kind = "swap";
  bool operator==(const SwapRoles&) const = default;
};
struct ChooseRoute {
  static constexpr std::string_view kind = "route";
  int route = 0;
  bool operator==(const ChooseRoute&) const = default;
};
struct StartRace {
  static constexpr std::string_view kind = "start";
  bool operator==(const StartRace&) const = default;
};
// The pilot's device reports how an online race ended, with the seed it raced and the race's
// record (the base64 text of the rules' RaceRecord), which the relay replays: the claimed score
// and stars must be the replay's. A report with an `id` (unique to its race) is acknowledged with
// "ack" once ranked, and ranked once however often it comes: the client sends it again after
// every reconnection until it hears the acknowledgement. Without one it is never acknowledged.
struct ReportEnd {
  static constexpr std::string_view kind = "end";
  int score = 0;
  int stars = 0;
  // The whole result record as JSON text of an object (empty: none beyond the score and stars,
  // which the frame's record always carries as these fields say).
  std::string result;
  int seed = 1;
  std::string record;
  std::string id;
  bool operator==(const ReportEnd&) const = default;
};
// A local or solo race for the ranking, with its seed and record as in "end".
struct ReportScore {
  static constexpr std::string_view kind = "score";
  int route = 0;
  int score = 0;
  int stars = 0;
  std::string team;
  ReportMode mode = ReportMode::Local;
  int seed = 1;
  std::string record;
  std::string id;
  bool operator==(const ReportScore&) const = default;
};
struct AskRanking {
  static constexpr std::string_view kind = "rank";
  bool operator==(const AskRanking&) const = default;
};
// A seed for a local or solo race to be ranked; the client asks ahead, so a race never waits.
struct AskSeed {
  static constexpr std::string_view kind = "seed";
  bool operator==(const AskSeed&) const = default;
};

// The record of the ranked run numbered `id` (a RankRow's), to watch it; answered with "run" or
// an "err".
struct AskRun {
  static constexpr std::string_view kind = "watch";
  int id = 0;
  bool operator==(const AskRun&) const = default;
};

using ClientMessage =
    std::variant<Hello, Ping, Relay, Leave, CreateRoom, JoinRoom, Rename, SwapRoles, ChooseRoute,
                 StartRace, ReportEnd, ReportScore, AskRanking, AskSeed, AskRun>;

// ---- relay to client ----

struct Joined {
  static constexpr std::string_view kind = "joined";
  PlayerId id = 0;
  std::string token;
  // The relays stand behind a front that sends each room's members to the instance serving it by
  // the room's code: once in a room, the client comes back with "?room=CODE" in its address.
  bool by_room = false;
  bool operator==(const Joined&) const = default;
};
struct RoomUpdate {
  static constexpr std::string_view kind = "room";
  RoomState room;
  bool operator==(const RoomUpdate&) const = default;
};
// This client is in no room any more.
struct LeftRoom {
  static constexpr std::string_view kind = "left";
  bool operator==(const LeftRoom&) const = default;
};
struct Pong {
  static constexpr std::string_view kind = "pong";
  double c = 0;
  bool operator==(const Pong&) const = default;
};
// Both members race now, on the same route with the same seed.
struct RaceStart {
  static constexpr std::string_view kind = "start";
  int route = 0;
  int seed = 1;
  bool operator==(const RaceStart&) const = default;
};
// A request was refused, for the reason `code`; the game shows the player its own words for it.
// The refusal of a report with an id names that id: with `retry_s` 0 the report is refused for
// good (its record or claim is not the replay's, its seed was not handed out, its race is over)
// and sending it again would only be refused again; otherwise the refusal passes (too many
// reports at once, the ranking could not be written) and the report may come again after about
// `retry_s` seconds.
struct Refusal {
  static constexpr std::string_view kind = "err";
  RefusalCode code = RefusalCode::Unknown;
  std::string id;
  int retry_s = 0;
  bool for_good() const { return !id.empty() && retry_s == 0; }
  bool operator==(const Refusal&) const = default;
};
struct PartnerLeft {
  static constexpr std::string_view kind = "partner_left";
  bool operator==(const PartnerLeft&) const = default;
};
struct Ranking {
  static constexpr std::string_view kind = "rank";
  RankTable data;
  bool operator==(const Ranking&) const = default;
};
// A seed handed out for one "score" report: valid once, for SEED_LIFE_S seconds, from this
// player only.
struct SeedGiven {
  static constexpr std::string_view kind = "seed";
  int seed = 1;
  bool operator==(const SeedGiven&) const = default;
};

// The report with this id is ranked (now or before): the client may forget it. `run` is the row
// it became, by which anyone may watch it, when the relay knows it (0 otherwise: ranked before,
// or not among the rows kept).
struct ReportAck {
  static constexpr std::string_view kind = "ack";
  std::string id;
  int run = 0;
  bool operator==(const ReportAck&) const = default;
};

// A ranked run as the ranking shows it, with the record the relay replayed to rank it (the base64
// text of the rules' RaceRecord, which names its route and seed).
struct RunRecord {
  static constexpr std::string_view kind = "run";
  RankRow row;
  std::string record;
  bool operator==(const RunRecord&) const = default;
};

using ServerMessage = std::variant<Joined, RoomUpdate, LeftRoom, Pong, RaceStart, Relay, Refusal,
                                   PartnerLeft, Ranking, SeedGiven, ReportAck, RunRecord>;

// The "t" of a message.
std::string_view kind_of(const ClientMessage& m);
std::string_view kind_of(const ServerMessage& m);

namespace detail {
struct NoKind {};
}  // namespace detail

// Whether `Handler` takes each kind of `Message` (a variant of records, as above) by an overload
// of its own and has no catch-all. A dispatch that visits messages with its handler states this
// in a static_assert, so a kind added to the catalogue without its handler does not build, instead
// of being dropped at run time. (A catch-all would take the new kind silently: it is refused too,
// as it would take a type that is no kind at all.)
template <class Handler, class Message>
inline constexpr bool handles_every_kind = false;
template <class Handler, class... Kinds>
inline constexpr bool handles_every_kind<Handler, std::variant<Kinds...>> =
    (std::is_invocable_v<Handler&, const Kinds&> && ...) &&
    !std::is_invocable_v<Handler&, const detail::NoKind&>;

}  // namespace tavro::protocol
