// Two online races, a host and a guest, each in a scene of its own and joined back to back by
// their links: the guest's race mirrors the host's, and its released drags become the host's
// throws.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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
      guest->on_net(protocol::Relay{to_guest.front()});
    for (; !to_host.empty(); to_host.pop_front()) host->on_net(protocol::Relay{to_host.front()});
  }

  eng::Scene host_scene;
  eng::Scene guest_scene;
  Race* host = nullptr;
  Race* guest = nullptr;
  RaceScreen* host_ui = nullptr;
  RaceScreen* guest_ui = nullptr;
  std::deque<json> to_guest;
  std::deque<json> to_host;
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

}  // namespace
}  // namespace tavro
