/*
 * Checks the JSON form of race events, results and snapshots: what is encoded has to decode to an
 * equal value, and malformed input has to decode to nothing. full sets the fields whatever the
 * kind, encode_event writes those the kind uses, and decode_event leaves the rest at their
 * defaults. Two decoded events are also applied to a RaceSim, to show that the numbers reach the
 * right sets.
 */
#include "rules/json/sim_event_json.h"

#include <gtest/gtest.h>

#include <utility>

#include "rules/race_sim.h"

using namespace tavro;
using nlohmann::json;

namespace {

// Fields that the kind does not carry are set as well, so that the encoder has something to leave
// out.
SimEvent full(EventKind k) {
  SimEvent e{k};
  e.id = 7;
  e.h = 3;
  e.g = 1001;
  e.o = 12;
  e.pos = {1234.56, -7.25};
  e.from = {300.5, 2.0};
  e.to = {690.25, -150.0};
  e.T = 0.775;
  e.pts = 405;
  e.combo = 2;
  e.air = true;
  e.star = true;
  e.kind = ObstacleKind::Penguin;
  e.lost = 1;
  e.add = 6;
  e.bonus = 600;
  e.result.route = 2;
  e.result.score = 4210;
  e.result.stars = 3;
  e.result.finished = true;
  e.result.bonus = 600;
  e.result.houses = 26;
  e.result.time = 121.4;
  // Each counter holds its own index in KEYS, so two swapped counters would show.
  for (size_t i = 0; i < SimStats::KEYS.size(); ++i) e.result.stats.at(i) = static_cast<int>(i);
  return e;
}

// The event as its kind carries it: the fields it has no use for back at their defaults.
SimEvent only_its_fields(const SimEvent& e) {
  return *decode_event(encode_event(e));
}

}  // namespace

TEST(SimEventJson, EveryKindSurvivesTheRoundTrip) {
  // Relies on the kinds being numbered from 0 without gaps up to EVENT_KIND_COUNT.
  for (int i = 0; i < EVENT_KIND_COUNT; ++i) {
    const auto k = static_cast<EventKind>(i);
    // Reduced first, because the full event holds values that its kind drops and would never equal
    // what comes back.
    const SimEvent e = only_its_fields(full(k));
    const json j = encode_event(e);
    EXPECT_EQ(j["k"], std::string(event_kind_name(k)));
    // Goes through text, so that the printing and parsing of numbers is covered too.
    const auto back = decode_event(json::parse(j.dump()));
    ASSERT_TRUE(back) << j.dump();
    EXPECT_EQ(*back, e) << j.dump();
  }
}

TEST(SimEventJson, WireFormOfADelivery) {
  const json j = encode_event(full(EventKind::Deliver));
  // The whole object is compared, so a stray key fails as well: g, o and lost are set by full but
  // must not appear.
  EXPECT_EQ(j, json::parse(R"({"k": "deliver", "id": 7, "h": 3, "pos": [1234.56, -7.25],
                               "pts": 405, "combo": 2, "air": true, "star": true})"));
  const json c = encode_event(full(EventKind::Crash));
  EXPECT_EQ(c["kind"], "penguin");
  // best_combo is at index 10 in KEYS, which is the value full gave it.
  EXPECT_EQ(encode_event(full(EventKind::End))["result"]["stats"]["best_combo"], 10);
}

TEST(SimEventJson, NumbersMayArriveAsFloatsAndUnknownKeysAreIgnored) {
  const auto e = decode_event_text(
      R"({"k": "deliver", "id": 7.0, "h": 3.0, "pos": [1, 2.5], "pts": 100.0, "combo": 1.0,
          "air": false, "star": false, "extra": {"x": 1}, "t": "whatever"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, 7);
  EXPECT_EQ(e->h, 3);
  EXPECT_EQ(e->combo, 1);
  EXPECT_EQ(e->pos, (Vec2{1.0, 2.5}));
  RaceSim sim(Route::create(0, 1));
  sim.apply_event(*e);
  EXPECT_TRUE(sim.delivered.contains(3));

  const auto g = decode_event_text(R"({"k": "goblin_ko", "id": 5, "g": 1000.0, "pos": [0, 0]})");
  ASSERT_TRUE(g);
  sim.apply_event(*g);
  // The goblin is marked by its own number, g = 1000, and not by the event's id of 5.
  EXPECT_TRUE(sim.used.contains(1000));
}

TEST(SimEventJson, MalformedEventsDecodeToNothing) {
  // The size limits are those of the fields: 99999999999 does not fit a 32-bit int, and 1e300 does
  // not fit a float position.
  for (const char* text : {
           R"(not json)",
           R"([1, 2])",
           R"({"id": 7})",
           R"({"k": 5})",
           R"({"k": "teleport"})",
           R"({"k": "deliver", "id": 7})",
           R"({"k": "miss", "id": "7", "pos": [1, 2]})",
           R"({"k": "miss", "id": 7, "pos": [1]})",
           R"({"k": "miss", "id": 7, "pos": [1, 2, 3]})",
           R"({"k": "miss", "id": 7, "pos": {"x": 1, "y": 2}})",
           R"({"k": "miss", "id": 7, "pos": [1, "2"]})",
           R"({"k": "miss", "id": 1e300, "pos": [1, 2]})",
           R"({"k": "miss", "id": 99999999999, "pos": [1, 2]})",
           R"({"k": "miss", "id": 7, "pos": [1e300, 2]})",
           // Whole numbers are refused as fractions, not cut: combo 1.9 is no combo 1.
           R"({"k": "miss", "id": 7.5, "pos": [1, 2]})",
           R"({"k": "deliver", "id": 7, "h": 3, "pos": [1, 2], "pts": 1, "combo": 1.9,
               "air": false, "star": false})",
           R"({"k": "deliver", "id": 7, "h": 3, "pos": [1, 2], "pts": 1, "combo": 1,
               "air": 1, "star": false})",
           R"({"k": "crash", "kind": "dragon", "id": 1, "pos": [0, 0], "lost": 0})",
           R"({"k": "end", "result": {"route": 1}})",
           R"({"k": "end"})",
           R"({"k": "nogift", "id": null})",
       }) {
    // An exception would fail the test too: bad text has to give an empty result.
    EXPECT_FALSE(decode_event_text(text)) << text;
  }
}

TEST(SimEventJson, ResultAndSnapshotRoundTrip) {
  const RaceResult r = full(EventKind::End).result;
  EXPECT_EQ(decode_result(json::parse(encode_result(r).dump())), r);
  // A result from the partner names a route and a number of stars that index tables.
  for (auto [key, value] : {std::pair{"route", -1}, {"route", 3}, {"stars", -1}, {"stars", 4}}) {
    json bad = encode_result(r);
    bad[key] = value;
    EXPECT_FALSE(decode_result(bad)) << key << " " << value;
  }
  const SimSnapshot s{12.346, 1234.6, -7.0, 271.3, -3.3, 0.123, 0.46, 0.0, 2.0, 7, 1230, 2};
  EXPECT_EQ(decode_snapshot(json::parse(encode_snapshot(s).dump())), s);
  EXPECT_FALSE(decode_snapshot(json::parse(R"({"t": 1})")));
}
