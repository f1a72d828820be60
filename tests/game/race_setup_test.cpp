// The race's terms: every mode, role and end choice spelled one way and read back only from that
// spelling, and a setup that refuses what is not a race of this game.

#include "game/race_setup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "rules/route.h"

namespace tavro {
namespace {

template <class E>
void round_trips(const std::vector<E>& all, std::optional<E> (*parse)(std::string_view)) {
  std::vector<std::string> seen;
  for (E v : all) {
    const std::string text(to_string(v));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(parse(text), v) << text;
    for (const std::string& s : seen) EXPECT_NE(s, text) << "two values spelled alike";
    seen.push_back(text);
  }
  // Near misses are refused, not guessed at.
  for (std::string_view junk : {"", " local", "local ", "LOCAL", "Pilot", "solo", "solo-pilot",
                                "hostguest", "menu\n", "nexT", "0"}) {
    EXPECT_EQ(parse(junk), std::nullopt) << '"' << junk << '"';
  }
}

TEST(RaceTerms, SpellingsRoundTripAndRefuseAnythingElse) {
  round_trips<RaceMode>({RaceMode::Local, RaceMode::SoloPilot, RaceMode::SoloDeliver,
                         RaceMode::Host, RaceMode::Guest, RaceMode::Watch},
                        parse_race_mode);
  round_trips<Role>({Role::Pilot, Role::Deliverer}, parse_role);
  round_trips<RaceAction>(
      {RaceAction::Continue, RaceAction::Again, RaceAction::Swap, RaceAction::Next,
       RaceAction::Lobby, RaceAction::Menu, RaceAction::Watch},
      parse_race_action);
  // The spellings the server, the event log and the environment already know.
  EXPECT_EQ(to_string(RaceMode::SoloDeliver), "solo_deliver");
  EXPECT_EQ(to_string(Role::Deliverer), "deliverer");
  EXPECT_EQ(to_string(RaceAction::Next), "next");
}

TEST(RaceTerms, SeatsOfEachMode) {
  struct Case {
    RaceMode mode;
    bool online, pilots, delivers;
    RaceMode swapped;
  };
  for (const Case& c : {Case{RaceMode::Local, false, true, true, RaceMode::Local},
                        Case{RaceMode::SoloPilot, false, true, false, RaceMode::SoloDeliver},
                        Case{RaceMode::SoloDeliver, false, false, true, RaceMode::SoloPilot},
                        Case{RaceMode::Host, true, true, false, RaceMode::Host},
                        Case{RaceMode::Guest, true, false, true, RaceMode::Guest},
                        Case{RaceMode::Watch, false, false, false, RaceMode::Watch}}) {
    SCOPED_TRACE(std::string(to_string(c.mode)));
    EXPECT_EQ(is_online(c.mode), c.online);
    EXPECT_EQ(pilots_here(c.mode), c.pilots);
    EXPECT_EQ(delivers_here(c.mode), c.delivers);
    EXPECT_EQ(swapped(c.mode), c.swapped);
  }
  EXPECT_EQ(solo_mode(Role::Pilot), RaceMode::SoloPilot);
  EXPECT_EQ(solo_mode(Role::Deliverer), RaceMode::SoloDeliver);
}

TEST(RaceSetupMake, TakesTheGamesRoutesAndTheRulesSeedsOnly) {
  const int last = Route::route_count() - 1;
  struct Case {
    int64_t route, seed;
    bool ok;
  };
  for (const Case& c :
       {Case{0, 1, true}, Case{last, Route::SEED_MAX, true},
        Case{0, std::numeric_limits<int64_t>::max(), false}, Case{0, Route::SEED_MAX + 1, false},
        Case{-1, 5, false}, Case{last + 1, 5, false},
        Case{std::numeric_limits<int64_t>::min(), 5, false}, Case{int64_t{1} << 32, 5, false},
        Case{0, 0, false}, Case{0, -7, false}}) {
    const auto s = RaceSetup::make(RaceMode::Host, c.route, c.seed, "Ana", "Bia");
    ASSERT_EQ(s.has_value(), c.ok) << c.route << " " << c.seed;
    if (!s) continue;
    EXPECT_EQ(s->route(), c.route);
    EXPECT_EQ(s->seed(), c.seed);
    EXPECT_EQ(s->mode(), RaceMode::Host);
    EXPECT_TRUE(s->online());
    EXPECT_EQ(s->pilot_name(), "Ana");
    EXPECT_EQ(s->deliver_name(), "Bia");
    EXPECT_EQ(s->has_next_route(), c.route < last);
    EXPECT_FALSE(s->log_events());
    EXPECT_TRUE(s->with_event_log(true).log_events());
  }
  const RaceSetup plain;
  EXPECT_EQ(plain.mode(), RaceMode::Local);
  EXPECT_EQ(plain.pilot_name(), "Tavro");
  EXPECT_EQ(plain.deliver_name(), "Rerer");
}

// A record to watch comes from the relay ("run"): its seed is held to the rules' range like any
// other, so the race's scenery never computes with a seed near the limits of its type.
TEST(RaceSetupMake, WatchesOnlyRecordsOfTheRulesSeeds) {
  for (const int64_t seed :
       {int64_t{0}, int64_t{-1}, Route::SEED_MAX + 1, std::numeric_limits<int64_t>::max()}) {
    RaceRecord r;
    r.seed = seed;
    EXPECT_FALSE(RaceSetup::watch(r, "Ana", "Bia")) << seed;
  }
  RaceRecord r;
  r.route = 2;
  r.seed = Route::SEED_MAX;
  const auto s = RaceSetup::watch(r, "Ana", "Bia");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mode(), RaceMode::Watch);
  EXPECT_EQ(s->seed(), Route::SEED_MAX);
  ASSERT_NE(s->record(), nullptr);
}

}  // namespace
}  // namespace tavro
