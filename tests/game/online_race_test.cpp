// Two online races, a host and a guest, each in a scene of its own and joined back to back by
// their links: the guest's race mirrors the host's, and its released drags become the host's
// throws.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "engine/scene.h"
#include "game/online_race_link.h"
#include "game/race.h"
#include "game/world_view.h"
#include "ui/hud.h"
#include "ui/race_screen.h"

namespace tavro {
namespace {

using nlohmann::json;

constexpr double FRAME = 1.0 / 60.0;

struct TwoRaces {
  TwoRaces() {
    for (Race** r : {&host, &guest}) {
      eng::Scene& scene = r == &host ? host_scene : guest_scene;
      const auto setup = RaceSetup::make(r == &host ? RaceMode::Host : RaceMode::Guest, 1, 31);
      auto ui = std::make_unique<RaceScreen>();
      (r == &host ? host_ui : guest_ui) = ui.get();
      auto race = std::make_unique<Race>(setup.value(), Services{}, std::move(ui));
      auto& pipe = r == &host ? to_guest : to_host;
      race->set_link(std::make_unique<OnlineRaceLink>(
          r == &host, [&pipe](const json& d) { pipe.push_back(json::parse(d.dump())); }));
      *r = race.get();
      scene.root().add_child(std::move(race));
    }
  }
  void frame() {
    host_scene.update(FRAME);
    host_scene.end_frame();
    guest_scene.update(FRAME);
    guest_scene.end_frame();
    // The shell forwards every "r" message to the running race.
    for (; !to_guest.empty(); to_guest.pop_front())
      guest->on_net(protocol::Relay{to_guest.front().dump()});
    for (; !to_host.empty(); to_host.pop_front()) {
      if (bend_to_host) bend_to_host(to_host.front());
      host->on_net(protocol::Relay{to_host.front().dump()});
    }
  }

  eng::Scene host_scene;
  eng::Scene guest_scene;
  Race* host = nullptr;
  Race* guest = nullptr;
  RaceScreen* host_ui = nullptr;
  RaceScreen* guest_ui = nullptr;
  std::deque<json> to_guest;
  std::deque<json> to_host;
  // Changes each payload on its way to the host (a view that differs there).
  std::function<void(json&)> bend_to_host;
};

TEST(OnlineRace, GuestRaceMirrorsTheHostAndItsThrowsAreMadeThere) {
  TwoRaces r;
  ASSERT_NE(r.host->sim(), nullptr);
  ASSERT_NE(r.guest->sim(), nullptr);
  int released = 0;
  for (int i = 0; i < 60 * 25; ++i) {
    r.host_ui->hud()->pilot_vec = {0.2f, i % 240 < 120 ? -0.3f : 0.3f};
    r.frame();
    if (r.guest->started() && i % 40 == 0) {
      r.guest->throw_drag({120.0, -60.0});
      ++released;
    }
  }
  ASSERT_TRUE(r.host->started());
  ASSERT_TRUE(r.guest->started());
  EXPECT_GT(r.host->sim()->t, 20.0);
  // The guest's view and HUD show the mirrored sled one delay behind the host.
  EXPECT_NEAR(r.guest->sim()->t, r.host->sim()->t - Race::DELAY, 0.05);
  EXPECT_LT(r.guest->world()->sim->pos.distance_to(r.host->sim()->pos), 60.0);
  EXPECT_EQ(r.guest_ui->hud()->waiting, "");

  // The host threw the guest's gifts under the guest's ids.
  EXPECT_GE(r.host->sim()->stats.throws, std::min(released / 2, RaceSim::START_GIFTS));
  EXPECT_EQ(r.host->sim()->gifts, r.guest->sim()->gifts);
  EXPECT_EQ(r.host->sim()->score, r.guest->sim()->score);
  EXPECT_EQ(r.host->sim()->delivered, r.guest->sim()->delivered);
  EXPECT_EQ(r.host->sim()->used, r.guest->sim()->used);
}

TEST(OnlineRace, TheHostsEndReachesTheGuestWhichShowsItsResults) {
  TwoRaces r;
  int frames = 0;
  for (; frames < 60 * 200 && !r.guest->finished(); ++frames) {
    r.host_ui->hud()->pilot_vec = {1.0f, 0.0f};
    r.frame();
  }
  ASSERT_TRUE(r.host->finished());
  ASSERT_TRUE(r.guest->finished());
  EXPECT_TRUE(r.guest->sim()->over);
  EXPECT_EQ(r.guest->sim()->score, r.host->sim()->score);
  EXPECT_EQ(r.guest_ui->results(), nullptr);
  for (int i = 0; i < 80; ++i) r.frame();  // 1.2 s and a little
  EXPECT_NE(r.guest_ui->results(), nullptr);
  EXPECT_NE(r.host_ui->results(), nullptr);
  // Both go on streaming and mirroring after the end.
  for (int i = 0; i < 4; ++i) r.host_scene.update(FRAME);
  EXPECT_FALSE(r.to_guest.empty());
}

// A house the guest can hit from where its view shows the sled: free there, in reach, and no
// smoke when a gift thrown now would land.
const House* free_house_in_reach(const RaceSim& s) {
  for (const House& h : s.route().houses) {
    const double d = h.chim.distance_to(s.pos);
    if (s.delivered.count(h.id) || d > 0.8 * RaceSim::RANGE || h.chim.x < s.pos.x) continue;
    const double land = s.t + RaceSim::flight_time(d);
    if (!Route::smoke_on(h, land) && !Route::smoke_on(h, land + 0.5)) return &h;
  }
  return nullptr;
}

// The guest throws at a free chimney; returns the house, after the frames in which the gift
// lands on the guest's view, or null when no house came in reach.
const House* throw_and_land(TwoRaces& r) {
  const House* h = nullptr;
  for (int i = 0; i < 60 * 30 && !h; ++i) {
    r.host_ui->hud()->pilot_vec = {0.3f, 0.0f};
    r.frame();
    if (r.guest->started() && r.guest->sim()->t > 1.0) h = free_house_in_reach(*r.guest->sim());
  }
  if (!h) return nullptr;
  const RaceSim& g = *r.guest->sim();
  r.guest->throw_drag(Race::drag_for(h->chim - g.pos));
  const double lands = g.t + RaceSim::flight_time(h->chim.distance_to(g.pos));
  while (g.t < lands + 0.02) r.frame();
  return h;
}

// What the guest's world draws at a house: "pending", "marker" or "done".
std::string drawn(const Race& guest, int house) {
  (void)guest.world()->air->canvas();
  const auto& p = guest.world()->pending_drawn();
  const auto& m = guest.world()->marked_houses();
  if (std::find(p.begin(), p.end(), house) != p.end()) return "pending";
  if (std::find(m.begin(), m.end(), house) != m.end()) return "marker";
  return "done";
}

TEST(OnlineRace, AGiftLandedOnTheGuestShowsItsHousePendingUntilTheHostConfirmsIt) {
  TwoRaces r;
  const House* h = throw_and_land(r);
  ASSERT_NE(h, nullptr);
  // The host, a delay ahead, counted it before the guest saw the gift land; the verdict is still
  // on its way (the pipe carries it in the next frame).
  EXPECT_EQ(drawn(*r.guest, h->id), "pending");
  EXPECT_TRUE(r.guest->sim()->delivered.count(h->id));
  for (int i = 0; i < 30 && drawn(*r.guest, h->id) == "pending"; ++i) r.frame();
  EXPECT_EQ(drawn(*r.guest, h->id), "done");
  EXPECT_TRUE(r.host->sim()->delivered.count(h->id));
  EXPECT_TRUE(r.guest->sim()->delivered.count(h->id));
  EXPECT_EQ(r.guest->sim()->score, r.host->sim()->score);
}

TEST(OnlineRace, AGiftTheHostSeesMissIsTakenBackOnTheGuest) {
  TwoRaces r;
  // The host's view of the throw lands it beside the road, far from any chimney.
  r.bend_to_host = [](json& d) {
    if (d.value("k", "") == "th") d["to"][1] = d["to"][1].get<double>() > 0 ? -2000.0 : 2000.0;
  };
  const House* h = throw_and_land(r);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(drawn(*r.guest, h->id), "pending");
  int puffs = 0;
  for (int i = 0; i < 30 && drawn(*r.guest, h->id) == "pending"; ++i) {
    const int before = r.guest->world()->effects_alive();
    r.frame();
    puffs = r.guest->world()->effects_alive() - before;
  }
  EXPECT_EQ(drawn(*r.guest, h->id), "marker");
  EXPECT_GT(puffs, 0) << "the lost gift goes up in a puff";
  EXPECT_FALSE(r.guest->sim()->delivered.count(h->id));
  EXPECT_FALSE(r.host->sim()->delivered.count(h->id));
}

}  // namespace
}  // namespace tavro
