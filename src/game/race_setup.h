#pragma once
// What a race is before it starts: who plays which seat on this device, which route, which seed
// and the two names on the screen. Modes and the end-of-race choices are enums here, the roles
// the protocol's (`protocol::Role`, one enum for the wire and the seats); their spellings (the
// wire, environment variables, the settings file, the event log) live in one table each, read
// and written only through `to_string` and the `parse_*` functions.
//
// A RaceSetup is made once, where the race is chosen (a route card, the server's start, a tool's
// command line), through `RaceSetup::make`, which refuses a route that does not exist or a seed
// outside the rules' range (Route::SEED_MIN..SEED_MAX). Whatever holds one afterwards may trust
// it: nothing downstream clamps again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/role.h"
#include "rules/race_record.h"

namespace tavro {

// Who plays here: both seats on one screen, one seat against the bot, or one side of an online
// pair (the host pilots and runs the simulation, the guest delivers and mirrors it); or nobody: a
// race played before, run again from its record for the player to watch.
enum class RaceMode { Local, SoloPilot, SoloDeliver, Host, Guest, Watch };
using protocol::Role;
// What the player picks on the pause overlay or the results screen (Watch: see the race again).
enum class RaceAction { Continue, Again, Swap, Next, Lobby, Menu, Watch };

std::string_view to_string(RaceMode m);
std::string_view to_string(RaceAction a);
inline std::string_view to_string(Role r) {
  return protocol::role_name(r);
}
// The exact spelling only; anything else is nothing.
std::optional<RaceMode> parse_race_mode(std::string_view s);
std::optional<RaceAction> parse_race_action(std::string_view s);
inline std::optional<Role> parse_role(std::string_view s) {
  return protocol::role_from(s);
}

// A race with a partner on another device.
constexpr bool is_online(RaceMode m) {
  return m == RaceMode::Host || m == RaceMode::Guest;
}
// Whether a person on this device steers the sled, or throws the gifts.
constexpr bool pilots_here(RaceMode m) {
  return m == RaceMode::Local || m == RaceMode::SoloPilot || m == RaceMode::Host;
}
constexpr bool delivers_here(RaceMode m) {
  return m == RaceMode::Local || m == RaceMode::SoloDeliver || m == RaceMode::Guest;
}
// Which game controller plays `role` in a race of mode `m` with `pads` controllers connected
// (their slots, in the order they were plugged in), or -1 for none. On one device the first pad
// pilots and the second delivers; a single pad pilots. Alone against the bot, or online, the
// first pad plays whichever role is this device's.
constexpr int pad_for(RaceMode m, Role role, int pads) {
  if (pads <= 0) return -1;
  const bool pilot = role == Role::Pilot;
  if (m == RaceMode::Local) return pilot ? 0 : (pads >= 2 ? 1 : -1);
  const bool here = pilot ? pilots_here(m) : delivers_here(m);
  return here ? 0 : -1;
}
// The practice race of a role, and the practice race with the roles exchanged (others stay).
constexpr RaceMode solo_mode(Role r) {
  return r == Role::Deliverer ? RaceMode::SoloDeliver : RaceMode::SoloPilot;
}
constexpr RaceMode swapped(RaceMode m) {
  return m == RaceMode::SoloPilot     ? RaceMode::SoloDeliver
         : m == RaceMode::SoloDeliver ? RaceMode::SoloPilot
                                      : m;
}

class RaceSetup {
 public:
  static constexpr const char* PILOT = "Tavro";
  static constexpr const char* DELIVERER = "Rerer";

  // A local race on the first route with seed 1 and the two characters' names.
  RaceSetup() = default;
  // Nothing when the route is not one of the game's or the seed is outside the rules' range.
  static std::optional<RaceSetup> make(RaceMode mode, int64_t route, int64_t seed,
                                       std::string pilot = PILOT,
                                       std::string deliverer = DELIVERER);

  // The guided first race: both seats on this device, on the lesson's own route (see
  // `Route::lesson`), which no ranking or best result ever counts.
  static RaceSetup for_lesson(std::string pilot = PILOT, std::string deliverer = DELIVERER);

  // The race of `record` to watch, with the names it was played by; nothing when its route is
  // not one of the game's or its seed is outside the rules' range.
  static std::optional<RaceSetup> watch(RaceRecord record, std::string pilot,
                                        std::string deliverer);

  RaceMode mode() const { return _mode; }
  // What a watched race plays; null for any other.
  const RaceRecord* record() const { return _record.get(); }
  int route() const { return _route; }
  int64_t seed() const { return _seed; }
  const std::string& pilot_name() const { return _pilot; }
  const std::string& deliver_name() const { return _deliverer; }
  bool online() const { return is_online(_mode); }
  bool lesson() const { return _lesson; }
  // Whether a route follows this one.
  bool has_next_route() const;

  // Prints one line per notable event of the race to standard output (the unattended driver's
  // trace); off unless asked for.
  bool log_events() const { return _log_events; }
  RaceSetup with_event_log(bool on) const;
  // Whether the relay handed out the seed (always so online): only such a race is reported to
  // the ranking; any other counts for the local best only.
  bool server_seed() const { return online() || _server_seed; }
  RaceSetup with_server_seed(bool on) const;
  // The seed of the race's decoration (smoke, snow, confetti, the camera's shake), never of the
  // race itself: the shell draws a fresh one for every race, a tool fixes it for the same picture
  // twice. 1 unless set.
  std::uint64_t fx_seed() const { return _fx_seed; }
  RaceSetup with_fx_seed(std::uint64_t seed) const;

 private:
  RaceMode _mode = RaceMode::Local;
  int _route = 0;
  int64_t _seed = 1;
  std::string _pilot = PILOT;
  std::string _deliverer = DELIVERER;
  bool _log_events = false;
  bool _server_seed = false;
  bool _lesson = false;
  std::uint64_t _fx_seed = 1;
  std::shared_ptr<const RaceRecord> _record;  // shared: setups are copied, records are long
};

}  // namespace tavro
