// The two sides of an online race joined back to back in one process: a whole race mirrored, the
// render clock, predicted throws and what the host and the guest do with payloads they must not
// trust.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "game/online_payload.h"
#include "online_link.h"
#include "rules/json/sim_event_json.h"
#include "rules/race_replay.h"

namespace tavro {
namespace {

using nlohmann::json;
using testing::FRAME;
using testing::OnlineLink;

std::vector<SimEvent> without_nogift(const std::vector<SimEvent>& log) {
  std::vector<SimEvent> out;
  for (const SimEvent& e : log)
    if (e.k != EventKind::NoGift) out.push_back(e);
  return out;
}

json snap_payload(double t, double x, double r = 0.0, json events = json::array(), double y = 0.0) {
  SimSnapshot s;
  s.t = t;
  s.x = x;
  s.y = y;
  s.r = r;
  s.g = 10;
  return OnlinePayload::encode_snap(s, events);
}

TEST(OnlineSync, WholeRaceMirrorsTheHostEventsOnceAndInOrder) {
  OnlineLink link(1, 42);
  double worst = 0.0, sum = 0.0;
  int samples = 0;
  std::vector<std::pair<double, Vec2>> host_track;
  for (int i = 0; i < 200 * 60 && !link.guest_sim.over; ++i) {
    link.frame();
    host_track.emplace_back(link.host_sim.t, link.host_sim.pos);
    if (link.guest.has_snapshot() && link.guest_sim.t > 1.0) {
      // Where the host's sled was at the guest's render time.
      auto it = std::lower_bound(host_track.begin(), host_track.end(), link.guest_sim.t,
                                 [](const auto& p, double t) { return p.first < t; });
      if (it != host_track.end() && it != host_track.begin()) {
        // Between the two host steps around it (the render clock falls between steps).
        const auto& [t1, p1] = *it;
        const auto& [t0, p0] = *(it - 1);
        const double k = t1 > t0 ? (link.guest_sim.t - t0) / (t1 - t0) : 1.0;
        const Vec2 at = p0 + (p1 - p0) * k;
        const double err = at.distance_to(link.guest_sim.pos);
        worst = std::max(worst, err);
        sum += err;
        ++samples;
      }
    }
  }
  ASSERT_TRUE(link.host_sim.over);
  ASSERT_TRUE(link.guest_sim.over);
  for (int i = 0; i < 120; ++i) link.frame();

  // Every event of the host reached the guest once, in the host's order, unchanged.
  EXPECT_EQ(without_nogift(link.guest_log), link.host_log);
  EXPECT_EQ(link.guest_sim.delivered, link.host_sim.delivered);
  EXPECT_EQ(link.guest_sim.used, link.host_sim.used);
  EXPECT_EQ(link.guest_sim.score, link.host_sim.score);
  EXPECT_EQ(link.guest_sim.gifts, link.host_sim.gifts);
  EXPECT_LT(link.guest_sim.pos.distance_to(link.host_sim.pos), 0.71);  // whole units apart
  EXPECT_GT(link.host_sim.stats.deliveries, 0);

  // The guest's throws were all made by the host under the guest's ids, and all answered.
  int guest_throws = 0;
  for (const SimEvent& e : link.host_log)
    if (e.k == EventKind::Throw) {
      EXPECT_GT(e.id, OnlinePayload::GUEST_ID_BASE);
      ++guest_throws;
    }
  EXPECT_GT(guest_throws, 5);
  EXPECT_TRUE(link.guest.pending().empty());
  EXPECT_EQ(link.guest.dropped_events(), 0);

  // The host's record holds the guest's throws as the host applied them (their ids and landing
  // times): it replays to the host's race, event for event, as the relay will replay it.
  int partner_throws = 0;
  for (const RecordedThrow& t : link.host_sim.record.throws) partner_throws += t.fid >= 0;
  EXPECT_EQ(partner_throws, guest_throws);
  const Replay replay = replay_record(link.host_sim.record, true);
  ASSERT_TRUE(replay) << replay_error_name(replay.error);
  EXPECT_EQ(replay.events, link.host_log);
  EXPECT_EQ(replay.result, link.host_sim.result());

  // The mirrored sled follows the host's, interpolated, one delay behind.
  ASSERT_GT(samples, 1000);
  EXPECT_LT(sum / samples, 1.0);
  EXPECT_LT(worst, 40.0);  // only across a respawn's jump
}

TEST(OnlineSync, HostSendsEveryPeriodAndEarlyWithEventsWaiting) {
  RaceSim sim(Route::create(0, 3));
  std::vector<json> sent;
  OnlineHost host(sim, [&](const json& d) { sent.push_back(d); });
  host.frame(0.02);  // the first frame sends at once
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["k"], "s");
  EXPECT_TRUE(sent[0]["e"].empty());
  host.frame(0.02);
  host.frame(0.02);
  EXPECT_EQ(sent.size(), 1u);  // 0.04 s: not yet
  host.frame(0.02);
  EXPECT_EQ(sent.size(), 2u);  // 0.06 s

  host.queue({EventKind::Jump});
  host.frame(0.02);  // events waiting, but only 0.02 s since the last
  EXPECT_EQ(sent.size(), 2u);
  host.frame(0.01);  // 0.03 s: early
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_EQ(sent[2]["e"].size(), 1u);
  EXPECT_EQ(sent[2]["e"][0]["k"], "jump");

  host.queue({EventKind::Land});
  host.frame(0.01);
  EXPECT_EQ(sent.size(), 3u);
  host.send_now();
  EXPECT_EQ(sent.size(), 4u);
  EXPECT_TRUE(host.out_events().empty());
  EXPECT_DOUBLE_EQ(host.snap_t(), OnlineHost::SNAP_EVERY);
}

TEST(OnlineSync, SnapshotsTravelShortAgainstWhatThePartnerHolds) {
  SimSnapshot a{12.35, 1234.56, -7.04, 270.2, -4.6, 0.123, 0.0, 0.0, 0.0, 10, 400, 2};
  // Whole: every field, at the wire's precision.
  const json full = OnlinePayload::encode_snap(a, json::array());
  EXPECT_EQ(full.dump(), R"({"k":"s","s":[741,1235,-7,12,0,0,0,10,400,2,270,-5]})");
  const SimSnapshot qa = OnlinePayload::decode_snap(full)->s;
  EXPECT_EQ(qa, OnlinePayload::quantised(a));

  // Against it: the clock, the position and the heading only, the velocity from the move.
  SimSnapshot b = a;
  b.t = 12.4;
  b.x += 13.5;
  const json moved = OnlinePayload::encode_snap(b, json::array(), &qa);
  EXPECT_EQ(moved["s"].size(), 4u);
  EXPECT_FALSE(moved.contains("e"));
  const SimSnapshot qb = OnlinePayload::decode_snap(moved, &qa)->s;
  EXPECT_EQ(qb.g, 10);
  EXPECT_EQ(qb.s, 400);
  EXPECT_NEAR(qb.vx, 13.0 / 0.05, 1e-6);  // 13 units in three steps

  // A change of score takes the list as far as the score, no further.
  b.s = 500;
  const json scored = OnlinePayload::encode_snap(b, json::array(), &qa);
  EXPECT_EQ(scored["s"].size(), 9u);
  EXPECT_EQ(OnlinePayload::decode_snap(scored, &qa)->s.s, 500);
  // A jump (a respawn) keeps the velocity the base had.
  b.x += 5000.0;
  EXPECT_EQ(
      OnlinePayload::decode_snap(OnlinePayload::encode_snap(b, json::array(), &qa), &qa)->s.vx,
      qa.vx);

  // A snapshot record, as a partner's device of before sends it, still reads.
  const json record = {{"k", "s"}, {"s", encode_snapshot(a)}, {"e", json::array()}};
  EXPECT_EQ(OnlinePayload::decode_snap(record)->s, a);
}

TEST(OnlineSync, HostSendsFewerSnapshotsWhileItsStreamQueuesButEveryEventAtOnce) {
  RaceSim sim(Route::create(0, 3));
  std::vector<json> sent;
  OnlineHost host(sim, [&](const json& d) { sent.push_back(d); });
  // The guest acknowledges what it has `lag` frames after it was sent.
  auto run = [&](int frames, int lag) {
    std::vector<std::pair<int, long long>> acks;
    int last_ack = -30;
    for (int i = 0; i < frames; ++i) {
      sim.t += FRAME;
      const std::size_t before = sent.size();
      host.frame(FRAME);
      if (sent.size() > before && i - last_ack >= 30) {
        acks.push_back({i + lag, sent.back()["s"][0]});
        last_ack = i;
      }
      while (!acks.empty() && acks.front().first <= i) {
        host.on_payload({{"k", "ack"}, {"t", acks.front().second}});
        acks.erase(acks.begin());
      }
    }
  };
  run(600, 6);  // a quick link: 0.1 s there and back
  EXPECT_EQ(host.slow_level(), 0);
  EXPECT_FALSE(sent.back().contains("sl"));

  // The round trips grow by a second: a queue. The rate halves, and the payloads say so.
  run(600, 66);
  EXPECT_GT(host.slow_level(), 0);
  EXPECT_TRUE(sent.back().contains("sl"));
  sent.clear();
  run(120, 66);
  EXPECT_LE(sent.size(), 20u);  // two seconds: at most 10 a second
  // An event still leaves within half the normal period.
  host.queue({EventKind::Jump});
  const std::size_t before = sent.size();
  for (int i = 0; i < 2; ++i) host.frame(FRAME);
  EXPECT_EQ(sent.size(), before + 1);

  // Quick again: back to the full rate, a step every few seconds.
  run(60 * 20, 6);
  EXPECT_EQ(host.slow_level(), 0);
  EXPECT_FALSE(sent.back().contains("sl"));
}

// A guest mirroring a sled that stands by a house, whose gifts land on that house's chimney at a
// moment when it does not smoke; the host's verdicts are handed in by the test.
class LandedGift : public ::testing::Test {
 protected:
  void SetUp() override {
    const Route& route = sim.route();
    for (const House& h : route.houses) {
      for (double t = 2.0; t < 40.0 && !house; t += 0.05) {
        const Vec2 from = h.chim + Vec2{0.0, 200.0};
        const double T = RaceSim::flight_time(from.distance_to(h.chim));
        if (!Route::smoke_on(h, t + T) && !Route::smoke_on(h, t + T + 0.3)) {
          house = &h;
          start = t;
        }
      }
      if (house) break;
    }
    ASSERT_NE(house, nullptr);
    sim.gifts = 10;
    feed(start - 0.3, start);
  }
  // Snapshots of the sled by the house up to `until`, and the guest's frames along.
  void feed(double from_t, double until) {
    for (double t = from_t; t <= until + 1e-9; t += 0.05) {
      guest.on_payload(snap_payload(t, house->chim.x, 0.0, json::array(), house->chim.y + 200.0));
      guest.frame(0.05);
    }
  }
  int throw_at_chimney() {
    if (!guest.predict_throw(sim.pos, house->chim)) return -1;
    return guest.pending().rbegin()->first;
  }
  json verdict(EventKind k, int fid) {
    SimEvent e{k};
    e.id = fid;
    e.h = house->id;
    return json::array({encode_event(e)});
  }

  RaceSim sim{Route::create(0, 3)};
  OnlineGuest guest{sim, nullptr};
  const House* house = nullptr;
  double start = 0.0;
};

TEST_F(LandedGift, ShowsTheHouseDoneAtOnceAndTheHostConfirmsIt) {
  const int fid = throw_at_chimney();
  ASSERT_GT(fid, 0);
  EXPECT_FALSE(sim.delivered.contains(house->id));
  feed(sim.t + 0.05, sim.t + 1.2);  // the gift has landed on this view
  EXPECT_TRUE(sim.delivered.contains(house->id));
  EXPECT_EQ(guest.provisional().at(fid), house->id);
  guest.on_payload(snap_payload(sim.t + 0.2, house->chim.x, 0.0, verdict(EventKind::Deliver, fid)));
  EXPECT_TRUE(guest.provisional().empty());
  feed(sim.t + 0.05, sim.t + 3.0);
  EXPECT_TRUE(sim.delivered.contains(house->id));
}

TEST_F(LandedGift, TakenBackByAnotherVerdictOrByNone) {
  for (EventKind k : {EventKind::Burn, EventKind::NoGift}) {
    sim.delivered.clear();
    const int fid = throw_at_chimney();
    ASSERT_GT(fid, 0);
    feed(sim.t + 0.05, sim.t + 1.2);
    ASSERT_TRUE(sim.delivered.contains(house->id));
    guest.on_payload(snap_payload(sim.t + 0.2, house->chim.x, 0.0, verdict(k, fid)));
    EXPECT_FALSE(sim.delivered.contains(house->id));
    EXPECT_TRUE(guest.provisional().empty());
    feed(sim.t + 0.05, sim.t + 0.5);
  }
  // No word at all: the house is free again once the wait is over.
  sim.delivered.clear();
  ASSERT_GT(throw_at_chimney(), 0);
  feed(sim.t + 0.05, sim.t + 1.2);
  ASSERT_TRUE(sim.delivered.contains(house->id));
  feed(sim.t + 0.05, sim.t + OnlineGuest::VERDICT_WAIT + 0.5);
  EXPECT_FALSE(sim.delivered.contains(house->id));
}

TEST(OnlineSync, HostSendsTwentyTimesASecondAtSixtyFramesASecond) {
  RaceSim sim(Route::create(0, 3));
  int sent = 0;
  OnlineHost host(sim, [&](const json&) { sent += 1; });
  // Frame times as a 60 Hz display gives them, and a clock a little fast or slow.
  for (double frame : {1.0 / 60.0, 1.0 / 60.0 - 0.0003, 1.0 / 60.0 + 0.0003}) {
    sent = 0;
    for (int i = 0; i < 600; ++i) host.frame(frame);
    EXPECT_EQ(sent, 200) << frame;
  }
}

TEST(OnlineSync, RenderClockStartsOneDelayBehindSettlesAndJumpsBack) {
  RaceSim sim(Route::create(0, 3));
  OnlineGuest guest(sim, nullptr);
  EXPECT_FALSE(guest.frame(FRAME));
  guest.on_payload(snap_payload(5.0, 1000.0));
  ASSERT_TRUE(guest.frame(FRAME));
  EXPECT_NEAR(guest.render_t(), 4.9 + FRAME, 1e-9);
  EXPECT_FLOAT_EQ(sim.pos.x, 1000.0f);  // a single snapshot is drawn as it is
  EXPECT_NEAR(sim.t, guest.render_t(), 1e-9);

  // Payloads stop: the clock settles about a frame past lt - 0.02 and the sled stands.
  for (int i = 0; i < 120; ++i) guest.frame(FRAME);
  EXPECT_NEAR(guest.render_t(), 4.98 + FRAME, 1e-6);
  EXPECT_FLOAT_EQ(sim.pos.x, 1000.0f);

  // They resume a second later: the clock jumps to one delay behind the newest.
  guest.on_payload(snap_payload(6.0, 1270.0));
  guest.frame(FRAME);
  EXPECT_NEAR(guest.render_t(), 5.9, 1e-9);
  EXPECT_GT(sim.pos.x, 1000.0f);
  EXPECT_LT(sim.pos.x, 1270.0f);
}

TEST(OnlineSync, GuestKeepsThirtySnapshotsAndTurnsTheShortWayRound) {
  RaceSim sim(Route::create(0, 3));
  OnlineGuest guest(sim, nullptr);
  for (int i = 0; i < 31; ++i) guest.on_payload(snap_payload(1.0 + i * 0.01, 300.0 + i));
  ASSERT_EQ(guest.snaps().size(), 30u);
  EXPECT_DOUBLE_EQ(guest.snaps().front().x, 301.0);

  // A burst after a stall: what is older than the newest by more than STALE is gone at once,
  // and a snapshot from before the newest is not taken in.
  OnlineGuest late(sim, nullptr);
  for (int i = 0; i < 20; ++i) late.on_payload(snap_payload(1.0 + i * 0.05, 300.0 + i));
  ASSERT_FALSE(late.snaps().empty());
  EXPECT_GE(late.snaps().front().t, late.snaps().back().t - OnlineGuest::STALE - 1e-9);
  EXPECT_GE(late.snaps().size(), 10u);  // what the interpolation needs stays
  late.on_payload(snap_payload(1.5, 0.0));
  EXPECT_DOUBLE_EQ(late.snaps().back().x, 319.0);

  OnlineGuest turn(sim, nullptr);
  turn.on_payload(snap_payload(2.0, 0.0, 3.1));
  turn.on_payload(snap_payload(2.1, 0.0, -3.1));
  turn.frame(0.05);  // render clock 2.0 + 0.05: halfway
  const double mid = turn.render_t();
  ASSERT_GT(mid, 2.0);
  EXPECT_GT(std::abs(sim.rot), 3.1);  // past pi, not back through zero
}

class PredictedThrow : public ::testing::Test {
 protected:
  // Both devices running, the guest mirroring.
  void SetUp() override {
    for (int i = 0; i < 60; ++i) link.frame(false);
    ASSERT_TRUE(link.guest.has_snapshot());
  }
  int throw_ahead(double dx = 200.0) {
    const Vec2 from = link.guest_sim.pos;
    if (!link.guest.predict_throw(from, from + Vec2{dx, 0.0})) return -1;
    return link.guest.pending().rbegin()->first;
  }
  const GiftFlight* flight(const RaceSim& sim, int id) {
    for (const GiftFlight& f : sim.flights)
      if (f.id == id) return &f;
    return nullptr;
  }
  OnlineLink link{0, 5, 2};
};

TEST_F(PredictedThrow, ConfirmedByTheHostKeepsTheGuestsOwnFlight) {
  const int gifts = link.guest_sim.gifts;
  const int id = throw_ahead();
  ASSERT_EQ(id, 100001);
  EXPECT_EQ(link.guest.gifts_shown(), gifts - 1);
  const GiftFlight mine = *flight(link.guest_sim, id);
  for (int i = 0; i < 6; ++i) link.frame(false);
  // The host threw it under the guest's id, and the guest heard so.
  ASSERT_NE(flight(link.host_sim, id), nullptr);
  EXPECT_TRUE(link.guest.pending().empty());
  const GiftFlight* still = flight(link.guest_sim, id);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->to, mine.to);
  EXPECT_EQ(still->t0, mine.t0);
  for (int i = 0; i < 90; ++i) link.frame(false);
  EXPECT_EQ(flight(link.guest_sim, id), nullptr);  // resolved by the host's event
  EXPECT_EQ(link.guest_sim.gifts, gifts - 1);
}

TEST_F(PredictedThrow, RefusedByTheHostVanishesMidAir) {
  link.host_sim.gifts = 0;
  const int id = throw_ahead();
  ASSERT_GT(id, 0);
  for (int i = 0; i < 8; ++i) link.frame(false);
  EXPECT_TRUE(link.guest.pending().empty());
  EXPECT_EQ(flight(link.guest_sim, id), nullptr);
  ASSERT_FALSE(link.guest_log.empty());
  EXPECT_EQ(link.guest_log.back().k, EventKind::NoGift);
  EXPECT_EQ(link.guest_log.back().id, id);
}

TEST_F(PredictedThrow, RefusedOnTheGuestWithoutSending) {
  // Cool-down by the guest's clock.
  ASSERT_GT(throw_ahead(), 0);
  EXPECT_EQ(throw_ahead(), -1);
  // The last gift in hand is already pending.
  for (int i = 0; i < 30; ++i) link.frame(false);
  link.host_sim.gifts = 1;
  for (int i = 0; i < 6; ++i) link.frame(false);
  ASSERT_GT(throw_ahead(), 0);
  EXPECT_EQ(link.guest.gifts_shown(), 0);
  link.frame(false);  // the guest's clock moves on past the cool-down before the host answers
  for (int i = 0; i < 20 && !link.guest.pending().empty(); ++i) {
    const std::size_t sent = link.to_host.size();
    EXPECT_EQ(throw_ahead(), -1);
    EXPECT_EQ(link.to_host.size(), sent);
  }
}

TEST_F(PredictedThrow, UnansweredIsForgottenAndItsFlightDropped) {
  const int id = throw_ahead();
  link.to_host.clear();  // lost on the way
  for (int i = 0; i < 60 * 3 + 30; ++i) link.frame(false);
  EXPECT_TRUE(link.guest.pending().empty());
  EXPECT_EQ(flight(link.guest_sim, id), nullptr);
}

TEST_F(PredictedThrow, HostThrowsFarFromFromItsOwnSled) {
  struct Case {
    double off;
    bool kept;
  };
  for (const Case c : {Case{300.0, false}, Case{200.0, true}}) {
    for (int i = 0; i < 30; ++i) link.frame(false);
    const int id = 200000 + static_cast<int>(c.off);
    const Vec2 from = link.host_sim.pos + Vec2{0.0, c.off};
    link.host.on_payload(OnlinePayload::encode_throw({id, from, from + Vec2{100.0, 0.0}, -1.0}));
    const GiftFlight* f = flight(link.host_sim, id);
    ASSERT_NE(f, nullptr) << c.off;
    EXPECT_NEAR(f->from.y, c.kept ? from.y : link.host_sim.pos.y, 0.01) << c.off;
  }
}

TEST_F(PredictedThrow, HostDropsMalformedThrowsAndAFlood) {
  const Vec2 p = link.host_sim.pos;
  const json good = OnlinePayload::encode_throw({100500, p, p + Vec2{100.0, 0.0}, -1.0});
  auto with = [&](const char* key, json v) {
    json d = good;
    d[key] = std::move(v);
    return d;
  };
  auto without = [&](const char* key) {
    json d = good;
    d.erase(key);
    return d;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<json> bad = {
      json::array({1, 2}),
      json("th"),
      without("k"),
      with("k", 5),
      without("id"),
      with("id", "100500"),
      with("id", 17),  // one of the host's own flight numbers
      with("id", 1e300),
      without("from"),
      with("from", json::array({1.0})),
      with("from", json::array({"1", 2})),
      with("from", json::array({std::nan(""), 2.0})),
      with("to", json::array({1e300, 0.0})),
      with("to", json::object()),
      with("tl", "soon"),
      with("tl", inf),
  };
  const int gifts = link.host_sim.gifts;
  for (const json& d : bad) {
    link.host.on_payload(d);
    EXPECT_EQ(link.host_sim.gifts, gifts) << d.dump();
    EXPECT_TRUE(link.host.out_events().empty()) << d.dump();
  }

  // Fifty throws in one frame: one is made, a handful refused, the rest not even answered.
  for (int i = 0; i < 50; ++i) {
    json d = good;
    d["id"] = 100600 + i;
    link.host.on_payload(d);
  }
  EXPECT_EQ(link.host_sim.gifts, gifts - 1);
  int nogifts = 0;
  for (const json& e : link.host.out_events()) nogifts += e["k"] == "nogift";
  EXPECT_LE(nogifts, static_cast<int>(OnlineHost::THROW_BUDGET));
}

// Every kind of payload the two devices exchange reads back as the alternative it was written as,
// and a payload of no known kind, or an ack that is not one, is nothing.
TEST(OnlineSync, EveryPayloadReadsBackAsTheKindItWasWrittenAs) {
  SimSnapshot s;
  s.t = 2.5;
  s.x = 640;
  s.s = 120;
  const ThrowPayload th{OnlinePayload::GUEST_ID_BASE + 3, {10, 20}, {30, 40}, 0.5};
  const AckPayload ack{150, 17, true};
  auto snap = OnlinePayload::decode(OnlinePayload::encode_snap(s, json::array(), nullptr, true));
  ASSERT_TRUE(snap && std::holds_alternative<SnapPayload>(*snap));
  EXPECT_EQ(std::get<SnapPayload>(*snap).s.s, 120);
  EXPECT_TRUE(std::get<SnapPayload>(*snap).slow);
  auto fast = OnlinePayload::decode(OnlinePayload::encode_snap(s, json::array()));
  ASSERT_TRUE(fast && std::holds_alternative<SnapPayload>(*fast));
  EXPECT_FALSE(std::get<SnapPayload>(*fast).slow);
  auto thrown = OnlinePayload::decode(OnlinePayload::encode_throw(th));
  ASSERT_TRUE(thrown && std::holds_alternative<ThrowPayload>(*thrown));
  EXPECT_EQ(std::get<ThrowPayload>(*thrown), th);
  for (const AckPayload& a : {ack, AckPayload{0, 0, false}}) {
    auto heard = OnlinePayload::decode(OnlinePayload::encode_ack(a));
    ASSERT_TRUE(heard && std::holds_alternative<AckPayload>(*heard));
    EXPECT_EQ(std::get<AckPayload>(*heard), a);
  }

  json no_time = OnlinePayload::encode_ack(ack);
  no_time.erase("t");
  json half_step = OnlinePayload::encode_ack(ack);
  half_step["t"] = 150.5;
  json text_wait = OnlinePayload::encode_ack(ack);
  text_wait["w"] = "17";
  json past_any_race = OnlinePayload::encode_ack(ack);
  past_any_race["t"] = 1LL << 40;
  for (const json& d : {no_time, half_step, text_wait, past_any_race, json{{"k", "sl"}},
                        json{{"k", 7}}, json::array({"ack"}), json("ack")})
    EXPECT_FALSE(OnlinePayload::decode(d)) << d;
}

TEST(OnlineSync, GuestDropsBadPayloadsAndKeepsTheGoodEventsOfAGoodOne) {
  RaceSim sim(Route::create(0, 3));
  OnlineGuest guest(sim, nullptr);
  // The replayed events wait in the mirror's queue for the race's drain.
  const std::vector<SimEvent>& seen = sim.events;
  json no_snap = snap_payload(1.0, 300.0);
  no_snap.erase("s");
  json bad_snap = snap_payload(1.0, 300.0);
  bad_snap["s"][1] = "far";
  const SimSnapshot here = sim.snapshot();
  json short_first = OnlinePayload::encode_snap(SimSnapshot{}, json::array(), &here);
  json long_list = snap_payload(1.0, 300.0);
  long_list["s"].push_back(1);
  json bad_list = snap_payload(1.0, 300.0);
  bad_list["e"] = json::object();
  json half_score = snap_payload(1.0, 300.0);  // a score is whole: 12.5 is refused, not cut
  ASSERT_GT(half_score["s"].size(), 8u);
  half_score["s"][8] = 12.5;
  for (const json& d :
       {json(), json::array(), no_snap, bad_snap, bad_list, short_first, long_list, half_score})
    guest.on_payload(d);
  EXPECT_FALSE(guest.has_snapshot());
  EXPECT_TRUE(seen.empty());

  SimEvent del{EventKind::Deliver};
  del.id = 3;
  del.h = 4;
  SimEvent ball{EventKind::Ball};
  ball.id = 9;
  ball.T = 1e9;  // would never be pruned
  json events = json::array({encode_event({EventKind::Jump}), json{{"k", "deliver"}}, 42,
                             encode_event(ball), encode_event(del)});
  events[4]["h"] = 4.0;  // ids may arrive as floats
  guest.on_payload(snap_payload(1.0, 300.0, 0.0, events));
  EXPECT_TRUE(guest.has_snapshot());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].k, EventKind::Jump);
  EXPECT_EQ(seen[1].k, EventKind::Deliver);
  EXPECT_TRUE(sim.delivered.contains(4));
  EXPECT_TRUE(sim.balls.empty());
  EXPECT_EQ(guest.dropped_events(), 3);

  // A flood of snowballs fills the air up to a cap, and no further.
  ball.T = 0.9;
  json storm = json::array();
  for (int i = 0; i < 200; ++i) {
    ball.id = 500 + i;
    storm.push_back(encode_event(ball));
  }
  guest.on_payload(snap_payload(1.05, 300.0, 0.0, storm));
  for (int i = 0; i < 4; ++i) guest.frame(0.0);  // the flood is applied over a few frames
  EXPECT_EQ(sim.balls.size(), OnlineGuest::MAX_AIR);
}

TEST(OnlineSync, GuestDropsEventsOutsideWhatTheRouteCanProduce) {
  RaceSim sim(Route::create(2, 3));  // the route with goblins
  OnlineGuest guest(sim, nullptr);
  const Route& route = sim.route();
  const int houses = static_cast<int>(route.houses.size());
  const int goblins = static_cast<int>(route.goblins.size());
  ASSERT_GT(goblins, 0);
  auto with = [](EventKind k, auto set) {
    SimEvent e{k};
    e.id = 7;
    set(e);
    return e;
  };
  RaceResult absurd;
  absurd.score = 2147483647;
  absurd.time = 1e300;
  struct Case {
    SimEvent e;
    bool kept;
  };
  const Case cases[] = {
      {with(EventKind::Splash, [](SimEvent& e) { e.lost = RaceSim::MAX_GIFTS; }), true},
      {with(EventKind::Splash, [](SimEvent& e) { e.lost = RaceSim::MAX_GIFTS + 1; }), false},
      {with(EventKind::Splash, [](SimEvent& e) { e.lost = 2147483647; }), false},
      {with(EventKind::BallHit, [](SimEvent& e) { e.lost = -1; }), false},
      {with(EventKind::Deliver, [&](SimEvent& e) { e.h = houses - 1; }), true},
      {with(EventKind::Deliver, [&](SimEvent& e) { e.h = houses; }), false},
      {with(EventKind::Deliver, [](SimEvent& e) { e.h = -1; }), false},
      {with(EventKind::Deliver, [](SimEvent& e) { e.pts = 1000000; }), false},
      {with(EventKind::GoblinKo, [&](SimEvent& e) { e.g = 1000 + goblins - 1; }), true},
      {with(EventKind::GoblinKo, [&](SimEvent& e) { e.g = 1000 + goblins; }), false},
      {with(EventKind::Hat, [](SimEvent& e) { e.o = 1000; }), false},
      {with(EventKind::Throw, [](SimEvent& e) { e.id = 0; }), false},
      {with(EventKind::Depot, [](SimEvent& e) { e.id = 998; }), false},
      {with(EventKind::Miss,
            [](SimEvent& e) {
              e.pos = {1e300, 0};
            }),
       false},
      {with(EventKind::End, [&](SimEvent& e) { e.result = absurd; }), false},
  };
  for (const Case& c : cases) {
    const std::size_t before = sim.events.size();
    const int dropped = guest.dropped_events();
    guest.on_payload(snap_payload(1.0, 300.0, 0.0, json::array({encode_event(c.e)})));
    EXPECT_EQ(sim.events.size() - before, c.kept ? 1u : 0u) << encode_event(c.e).dump();
    EXPECT_EQ(guest.dropped_events() - dropped, c.kept ? 0 : 1) << encode_event(c.e).dump();
  }
  EXPECT_EQ(sim.delivered.size(), 1u);
  EXPECT_FALSE(sim.over) << "an impossible end ends nothing";

  // Snapshots at the edge of the numbers are refused whole.
  for (double v : {1e308, -1e308, 1e9}) {
    SimSnapshot far;
    far.y = v;
    SimSnapshot clock;
    clock.t = v;
    for (const SimSnapshot& bad : {far, clock}) {
      EXPECT_FALSE(OnlinePayload::decode_snap({{"k", "s"}, {"s", encode_snapshot(bad)}})) << v;
      json list = OnlinePayload::encode_snap(bad, json::array());
      EXPECT_FALSE(OnlinePayload::decode_snap(list)) << list.dump();
    }
  }
}

TEST(OnlineSync, GuestSpreadsAFloodOfEventsOverFramesAndDropsWhatCannotWait) {
  RaceSim sim(Route::create(0, 3));
  OnlineGuest guest(sim, nullptr);
  SimEvent miss{EventKind::Miss};
  miss.id = 3;
  json many = json::array();
  for (std::size_t i = 0; i < OnlinePayload::MAX_EVENTS; ++i) many.push_back(encode_event(miss));
  const int payloads = 10;
  for (int i = 0; i < payloads; ++i)
    guest.on_payload(snap_payload(1.0 + i / 60.0, 300.0, 0.0, many));
  EXPECT_EQ(sim.events.size(), std::size_t(OnlineGuest::EVENTS_PER_FRAME));
  EXPECT_NEAR(guest.snaps().back().t, 1.0 + (payloads - 1) / 60.0, 1e-9)
      << "the newest snapshot is in at once";
  const int waiting = static_cast<int>(OnlineGuest::MAX_WAITING);
  EXPECT_EQ(guest.dropped_events(),
            payloads * int(OnlinePayload::MAX_EVENTS) - waiting - OnlineGuest::EVENTS_PER_FRAME);
  for (int f = 0; f < 20; ++f) guest.frame(0.0);
  EXPECT_EQ(sim.events.size(), std::size_t(waiting + OnlineGuest::EVENTS_PER_FRAME));
}

TEST(OnlineSync, PartnerIsOnlineOnlyWhenPresentAndConnected) {
  // A member record with a wrong or missing "online" never decodes (see the protocol's tests).
  const protocol::RoomPlayer away{2, "Bia", protocol::Role::Deliverer, false};
  const protocol::RoomPlayer here{2, "Bia", protocol::Role::Deliverer, true};
  EXPECT_FALSE(OnlinePayload::partner_online(nullptr));
  EXPECT_FALSE(OnlinePayload::partner_online(&away));
  EXPECT_TRUE(OnlinePayload::partner_online(&here));
}

}  // namespace
}  // namespace tavro
