#include "rules/race_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "noisy_race.h"
#include "rules/bot_race.h"
#include "rules/race_replay.h"

namespace {

using namespace tavro;
using tavro::testing::NoisyRace;

struct Played {
  RaceRecord record;
  std::vector<SimEvent> log;
  RaceResult result;
};

Played bot_race(int route, int64_t seed) {
  BotRace race(route, seed);
  Played p;
  race.on_event = [&](const SimEvent& e) { p.log.push_back(e); };
  p.result = race.run();
  p.record = race.sim().record;
  return p;
}

Played noisy_race(int route, int64_t seed) {
  NoisyRace race(route, seed);
  race.run();
  return {race.sim.record, race.log, race.sim.result()};
}

// Whether bytes off the network stand for the race that was played: they decode, and replaying
// them gives its events and its result.
bool same_race(const std::string& bytes, const Played& p) {
  const RecordDecode d = decode_record(bytes);
  if (!d) return false;
  const Replay r = replay_record(d.record, true);
  return r && r.result == p.result && r.events == p.log;
}

TEST(RaceRecord, PilotLevels) {
  struct Case {
    Vec2 in;
    PilotLevel out;
  } cases[] = {
      {{0.0, 0.0}, {0, 0}},
      {{1.0, -1.0}, {16, -16}},
      {{0.5, -0.25}, {8, -4}},
      {{0.03, 0.97}, {0, 16}},             // nearest level
      {{3.0, -7.0}, {16, -16}},            // clamped
      {{std::nan(""), INFINITY}, {0, 0}},  // not a number counts as nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RaceRecord::level(c.in), c.out) << c.in.x << "," << c.in.y;
  }
  // The simulation rounds what it is fed and writes the rounded value down.
  RaceSim sim(Route::create(0, 5));
  sim.pilot_in = {0.61, -0.2};
  sim.step(1.0 / 60.0);
  EXPECT_EQ(sim.pilot_in, (Vec2{10.0 / 16, -3.0 / 16}));
  ASSERT_EQ(sim.record.pilot.size(), 1u);
  EXPECT_EQ(sim.record.pilot[0], (PilotLevel{10, -3}));
}

// Bot races and noisy hands, on every route: the record survives its compact and its text form,
// and running it again gives the race that was played, event for event.
TEST(RaceRecord, RoundTripsAndReplaysEveryRoute) {
  for (int route = 0; route < 3; ++route) {
    for (const Played& p : {bot_race(route, 3 + route), noisy_race(route, 40 + route)}) {
      ASSERT_FALSE(p.record.throws.empty());
      const std::string bytes = encode_record(p.record);
      const RecordDecode d = decode_record(bytes);
      ASSERT_TRUE(d) << record_error_name(d.error);
      EXPECT_EQ(d.record, p.record);
      const RecordDecode t = record_from_text(record_to_text(p.record));
      ASSERT_TRUE(t) << record_error_name(t.error);
      EXPECT_EQ(t.record, p.record);

      const Replay r = replay_record(d.record, true);
      ASSERT_TRUE(r) << replay_error_name(r.error);
      EXPECT_EQ(r.result, p.result);
      ASSERT_EQ(r.events.size(), p.log.size());
      for (size_t i = 0; i < p.log.size(); ++i) ASSERT_EQ(r.events[i], p.log[i]) << i;
    }
  }
}

// The noisy race's throws include an online partner's: from off the sled, with a landing time
// and a flight id, all of which the record keeps.
TEST(RaceRecord, KeepsPartnerThrowsAsApplied) {
  const Played p = noisy_race(1, 9);
  int partner = 0;
  for (const RecordedThrow& t : p.record.throws) {
    if (t.fid >= 0) {
      ++partner;
      EXPECT_FALSE(t.at_sled);
      EXPECT_NE(t.tl, -1.0);
    }
  }
  EXPECT_GT(partner, 0);
}

// Every change someone could make to a record, to its values or to its bytes, is either refused
// or plays another race than the one played. (Whether that race scores what its sender claims is
// the verifier's comparison, below.)
TEST(RaceRecord, TamperingIsCaught) {
  const Played p = bot_race(2, 17);
  const std::string good = encode_record(p.record);
  ASSERT_TRUE(same_race(good, p));

  auto changed = [&](auto edit) {
    RaceRecord r = p.record;
    edit(r);
    return encode_record(r);
  };
  const size_t mid = p.record.pilot.size() / 2;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one step steered otherwise", changed([&](RaceRecord& r) {
         r.pilot[mid].y = static_cast<int8_t>(r.pilot[mid].y > 0 ? r.pilot[mid].y - 1 : 1);
       })},
      {"a throw one step later", changed([&](RaceRecord& r) { r.throws[4].step += 1; })},
      {"a throw aimed a unit off", changed([&](RaceRecord& r) { r.throws[4].to.y += 1.0f; })},
      {"a throw left out", changed([&](RaceRecord& r) { r.throws.erase(r.throws.begin() + 2); })},
      {"another seed", changed([&](RaceRecord& r) { r.seed += 1; })},
      {"another route", changed([&](RaceRecord& r) { r.route = 1; })},
      {"cut short", changed([&](RaceRecord& r) { r.pilot.resize(r.pilot.size() - 60); })},
      {"padded with steps", changed([&](RaceRecord& r) { r.pilot.resize(r.pilot.size() + 1); })},
      {"bytes cut", good.substr(0, good.size() - 3)},
      {"a byte added", good + '\0'},
  };
  for (const auto& c : cases) EXPECT_FALSE(same_race(c.bytes, p)) << c.what;

  // Any single bit flipped, anywhere. A few flips only change an input the sled cannot feel (a
  // throttle while it is still speeding up towards both values): the same race, no forgery.
  int same = 0;
  int flips = 0;
  for (size_t i = 0; i < good.size(); i += 5) {
    for (int b = 0; b < 8; ++b) {
      std::string s = good;
      s[i] = static_cast<char>(s[i] ^ (1 << b));
      same += same_race(s, p) ? 1 : 0;
      ++flips;
    }
  }
  EXPECT_LT(same, flips / 100) << same << " of " << flips;
}

TEST(RaceRecord, ReplayErrors) {
  const Played p = bot_race(0, 5);
  auto replay = [](auto edit, const RaceRecord& base) {
    RaceRecord r = base;
    edit(r);
    return replay_record(r).error;
  };
  EXPECT_EQ(replay([](RaceRecord&) {}, p.record), ReplayError::None);
  EXPECT_EQ(replay([](RaceRecord& r) { r.pilot.push_back({}); }, p.record), ReplayError::EndsEarly);
  EXPECT_EQ(replay([](RaceRecord& r) { r.pilot.pop_back(); }, p.record), ReplayError::EndsLate);
  EXPECT_EQ(replay([](RaceRecord& r) { r.pilot.clear(), r.throws.clear(); }, p.record),
            ReplayError::EndsLate);
  // Two throws at once: the cool-down refuses the second.
  EXPECT_EQ(
      replay([](RaceRecord& r) { r.throws.insert(r.throws.begin() + 1, r.throws[1]); }, p.record),
      ReplayError::ThrowRefused);
  EXPECT_EQ(replay([](RaceRecord& r) { r.throws.back().step = static_cast<int>(r.pilot.size()); },
                   p.record),
            ReplayError::ThrowRefused);
  // Steering during the run-out after the finish, when the sled takes no input.
  EXPECT_EQ(replay(
                [](RaceRecord& r) {
                  r.pilot[r.pilot.size() - 2] = {0, 5};
                },
                p.record),
            ReplayError::NotAsTaken);
  // A throw from the sled written out as coordinates.
  EXPECT_EQ(replay(
                [](RaceRecord& r) {
                  RaceRecord live = r;
                  RecordPlayer player(live);
                  while (player.steps_played() < r.throws[0].step) player.step();
                  r.throws[0].at_sled = false;
                  r.throws[0].from = player.sim().pos;
                },
                p.record),
            ReplayError::NotAsTaken);
}

// Bytes that no encoder wrote, each refused with its reason.
TEST(RaceRecord, StrictDecoding) {
  RaceRecord small;
  small.route = 1;
  small.seed = 12345;
  small.pilot = {{0, 0}, {0, 0}, {1, -2}, {16, 16}, {16, 16}};
  small.throws = {{2, true, {}, {10.0f, 20.0f}, -1.0, -1}, {4, false, {1, 2}, {3, 4}, 0.5, 7}};
  const std::string good = encode_record(small);
  ASSERT_TRUE(decode_record(good));
  ASSERT_EQ(decode_record(good).record, small);

  auto with_throws = [&](std::vector<RecordedThrow> th) {
    RaceRecord r = small;
    r.throws = std::move(th);
    return encode_record(r);
  };
  // Written by the encoder, which takes any seed: only the decoder holds it to the rules' range.
  auto with_seed = [&](int64_t seed) {
    RaceRecord r = small;
    r.seed = seed;
    return encode_record(r);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string other_version = good;
  other_version[0] = '\x01';
  const struct {
    const char* what;
    std::string bytes;
    RecordError error;
  } cases[] = {
      {"nothing", "", RecordError::Empty},
      {"another version", other_version, RecordError::Version},
      {"cut in the header", good.substr(0, 2), RecordError::Truncated},
      {"cut in a throw", good.substr(0, good.size() - 2), RecordError::Truncated},
      {"trailing byte", std::string(good).append(1, '\x01'), RecordError::Trailing},
      {"route 3", std::string("\x02\x03\x02\x01\x00\x00", 6), RecordError::Malformed},
      {"seed 0", with_seed(0), RecordError::Malformed},
      {"a negative seed", with_seed(-1), RecordError::Malformed},
      {"a seed past the rules' range", with_seed(Route::SEED_MAX + 1), RecordError::Malformed},
      {"the largest seed of all", with_seed(std::numeric_limits<int64_t>::max()),
       RecordError::Malformed},
      {"overlong zero", std::string("\x02\x80\x00", 3), RecordError::Malformed},
      {"more steps than a race", std::string("\x02\x00\x02\x00\xF9\x55", 6),
       RecordError::Malformed},
      {"runs past the steps", std::string("\x02\x00\x02\x00\x02\xB3\x00", 7),
       RecordError::Malformed},
      {"an unknown token", std::string("\x02\x00\x02\x00\x01\xFE\x00", 7), RecordError::Malformed},
      {"a level past 1", std::string("\x02\x00\x02\x00\x01\xE5\x30\x10\x01\x00", 10),
       RecordError::Malformed},
      {"a run split in two", std::string("\x02\x00\x02\x00\x02\xB0\xB0\x00", 8),
       RecordError::NotCanonical},
      {"a throw not a number", with_throws({{1, true, {}, {nan, 0}, -1.0, -1}}),
       RecordError::Malformed},
      {"a throw after the last step", with_throws({{6, true, {}, {1, 1}, -1.0, -1}}),
       RecordError::Malformed},
      {"over the size limit", std::string(RaceRecord::MAX_BYTES + 1, '\x01'), RecordError::TooLong},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_record(c.bytes).error, c.error) << c.what;
  }
  // An unknown flag bit on the last throw.
  std::string flagged = good;
  const size_t flag_at = good.size() - 1 - 8 - 8 - 8 - 1;  // the last throw: fid, tl, to, from
  ASSERT_EQ(flagged[flag_at], '\x06');
  flagged[flag_at] = '\x0E';
  EXPECT_EQ(decode_record(flagged).error, RecordError::Malformed);
}

TEST(RaceRecord, StrictText) {
  const struct {
    std::string bytes;
    std::string text;
  } known[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const auto& k : known) {
    EXPECT_EQ(base64_encode(k.bytes), k.text);
    std::string out;
    ASSERT_TRUE(base64_decode(k.text, out)) << k.text;
    EXPECT_EQ(out, k.bytes);
  }
  for (const char* bad :
       {"Zg=", "Zh==", "Zm9=", "Zg==Zg==", "Z g==", "Zm9v\n", "Zm-v", "====", "Zm=v"}) {
    std::string out;
    EXPECT_FALSE(base64_decode(bad, out)) << bad;
  }
  EXPECT_EQ(record_from_text("Zg=").error, RecordError::BadText);
  EXPECT_EQ(record_from_text(std::string(RaceRecord::MAX_TEXT + 4, 'A')).error,
            RecordError::TooLong);
}

}  // namespace
