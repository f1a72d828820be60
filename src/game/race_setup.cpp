/*
 * Turns race modes and end-of-race choices into text and back, and builds the validated
 * description of a race. Both directions of the text conversion scan the same constant table, so a
 * spelling cannot differ between writing and reading. Races with a chosen route and seed, watched
 * ones included, pass through one range check that yields nothing on failure, while the lesson
 * starts from the defaults. The `with_` methods return changed copies, so a setup already handed
 * out keeps its values.
 */
#include "game/race_setup.h"

#include <array>
#include <utility>

#include "protocol/limits.h"
#include "rules/route.h"

namespace tavro {

// The relay refuses a route number past its limit and sizes its rankings by it; the rules build
// the routes. Protocol and rules may not see each other, so the two counts meet here.
static_assert(protocol::ROUTES == Route::COUNT,
              "protocol::ROUTES (protocol/limits.h) must be Route::COUNT (rules/route.h)");
// The relay hands out the seeds of online and ranked races: each must be one the rules race.
static_assert(protocol::SEED_MAX == Route::SEED_MAX,
              "protocol::SEED_MAX (protocol/limits.h) must be Route::SEED_MAX (rules/route.h)");

namespace {

template <class E>
struct Spelling {
  E value;
  std::string_view text;
};

// A new enumerator needs a row here and a larger array size; without the row it spells as empty
// text and can't be parsed. The texts are literals, so views returned from the table stay valid
// for the whole run.
constexpr std::array<Spelling<RaceMode>, 6> MODES{{{RaceMode::Local, "local"},
                                                   {RaceMode::SoloPilot, "solo_pilot"},
                                                   {RaceMode::SoloDeliver, "solo_deliver"},
                                                   {RaceMode::Host, "host"},
                                                   {RaceMode::Guest, "guest"},
                                                   {RaceMode::Watch, "watch"}}};
constexpr std::array<Spelling<RaceAction>, 7> ACTIONS{{{RaceAction::Continue, "continue"},
                                                       {RaceAction::Again, "again"},
                                                       {RaceAction::Swap, "swap"},
                                                       {RaceAction::Next, "next"},
                                                       {RaceAction::Lobby, "lobby"},
                                                       {RaceAction::Menu, "menu"},
                                                       {RaceAction::Watch, "watch"}}};

template <class E, std::size_t N>
std::string_view spell(const std::array<Spelling<E>, N>& table, E v) {
  for (const auto& s : table)
    if (s.value == v) return s.text;
  return {};
}

template <class E, std::size_t N>
std::optional<E> read(const std::array<Spelling<E>, N>& table, std::string_view text) {
  for (const auto& s : table)
    if (s.text == text) return s.value;
  return std::nullopt;
}

}  // namespace

std::string_view to_string(RaceMode m) {
  return spell(MODES, m);
}
std::string_view to_string(RaceAction a) {
  return spell(ACTIONS, a);
}
std::optional<RaceMode> parse_race_mode(std::string_view s) {
  return read(MODES, s);
}
std::optional<RaceAction> parse_race_action(std::string_view s) {
  return read(ACTIONS, s);
}

std::optional<RaceSetup> RaceSetup::make(RaceMode mode, int64_t route, int64_t seed,
                                         std::string pilot, std::string deliverer) {
  // Checked at 64 bits, before the cast to int below, so a huge route number is refused instead of
  // being narrowed into a valid one.
  if (route < 0 || route >= Route::route_count() || !Route::seed_ok(seed)) return std::nullopt;
  RaceSetup s;
  s._mode = mode;
  s._route = static_cast<int>(route);
  s._seed = seed;
  s._pilot = std::move(pilot);
  s._deliverer = std::move(deliverer);
  return s;
}

// Needs no range check, as no route or seed comes in: the mode stays Local, the route 0 and the
// seed 1.
RaceSetup RaceSetup::for_lesson(std::string pilot, std::string deliverer) {
  RaceSetup s;
  s._pilot = std::move(pilot);
  s._deliverer = std::move(deliverer);
  s._lesson = true;
  return s;
}

std::optional<RaceSetup> RaceSetup::watch(RaceRecord record, std::string pilot,
                                          std::string deliverer) {
  // The route and seed are read before the record is moved into shared storage; copies of the
  // setup then share that one immutable record.
  auto s = make(RaceMode::Watch, record.route, record.seed, std::move(pilot), std::move(deliverer));
  if (s) s->_record = std::make_shared<const RaceRecord>(std::move(record));
  return s;
}

// Routes count from 0, so with N routes, route N - 1 has none after it.
bool RaceSetup::has_next_route() const {
  return _route + 1 < Route::route_count();
}

RaceSetup RaceSetup::with_event_log(bool on) const {
  RaceSetup s = *this;
  s._log_events = on;
  return s;
}

RaceSetup RaceSetup::with_server_seed(bool on) const {
  RaceSetup s = *this;
  s._server_seed = on;
  return s;
}

RaceSetup RaceSetup::with_fx_seed(std::uint64_t seed) const {
  RaceSetup s = *this;
  s._fx_seed = seed;
  return s;
}

}  // namespace tavro
