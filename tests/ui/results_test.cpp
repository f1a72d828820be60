// The results screen: titles by stars, the time line, the highlight, the buttons per mode and
// route, the record badge.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/ui/button.h"
#include "ui/hud.h"
#include "ui/results_screen.h"

namespace tavro {
namespace {

RaceResult result(int route, int stars) {
  RaceResult r;
  r.route = route;
  r.stars = stars;
  r.score = 1234;
  r.houses = 18;
  r.time = 125.9;
  r.finished = true;
  return r;
}

RaceSetup race(const char* mode, int route = 0) {
  return RaceSetup::make(parse_race_mode(mode).value(), route, 1, "A", "B").value();
}

std::vector<std::string> spelled(const std::vector<RaceAction>& acts) {
  std::vector<std::string> out;
  for (RaceAction a : acts) out.emplace_back(to_string(a));
  return out;
}

TEST(Results, TitleByStars) {
  const char* titles[] = {"O NATAL ATRASOU...", "DÁ PRA MELHORAR!", "MANDOU BEM!", "NATAL SALVO!"};
  for (int s = -1; s <= 4; ++s) {
    ResultsScreen rs;
    rs.setup(result(0, s), race("local"), false);
    EXPECT_EQ(rs.title(), titles[std::clamp(s, 0, 3)]) << s;
  }
  EXPECT_FALSE(ResultsScreen::TITLES[1].yellow);
  EXPECT_TRUE(ResultsScreen::TITLES[2].yellow);
}

TEST(Results, TimeLine) {
  EXPECT_EQ(ResultsScreen::time_text(180.0, false), "3:00  (não chegou)");
  EXPECT_EQ(ResultsScreen::time_text(125.9, true), "2:05");
  EXPECT_EQ(ResultsScreen::time_text(-3.0, true), "0:00");
  auto rows = ResultsScreen::stat_rows(result(0, 1));
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].second, "0 de 18");
  EXPECT_EQ(rows[7], (std::pair<std::string, std::string>{"Tempo", "2:05"}));
}

TEST(Results, HighlightTakesTheFirstRuleThatHolds) {
  SimStats s;
  EXPECT_FALSE(ResultsScreen::highlight(s));
  s.splashes = 2;
  EXPECT_FALSE(ResultsScreen::highlight(s));
  s.splashes = 3;
  EXPECT_EQ(*ResultsScreen::highlight(s), "O Tavro tomou 3 banhos gelados hoje.");
  s.hats = 1;
  s.penguins = 2;
  EXPECT_EQ(*ResultsScreen::highlight(s), "Pinguins atropelados: 2. (Calma, eles estão bem.)");
  SimStats c;
  c.best_combo = 5;
  EXPECT_EQ(*ResultsScreen::highlight(c), "Sequência de 5 chaminés sem errar!");
}

TEST(Results, ButtonsByModeAndRoute) {
  struct Case {
    const char* mode;
    int route;
    std::vector<std::string> acts;
    std::vector<std::size_t> rows;  // buttons per row, top to bottom
  };
  for (const Case& c :
       {Case{"local", 0, {"again", "swap", "next", "menu"}, {2, 2}},
        Case{"solo_pilot", 2, {"again", "swap", "menu"}, {2, 1}},
        Case{"host", 0, {"lobby", "menu"}, {2}}, Case{"guest", 2, {"lobby", "menu"}, {2}}}) {
    ResultsScreen rs;
    rs.setup(result(c.route, 2), race(c.mode, c.route), false);
    EXPECT_EQ(spelled(rs.actions()), c.acts) << c.mode << c.route;
    // A row splits evenly: a longer label does not make its button wider than its neighbour.
    std::size_t first = 0;
    for (std::size_t n : c.rows) {
      for (std::size_t i = first + 1; i < first + n; ++i)
        EXPECT_FLOAT_EQ(rs.buttons()[i]->min_size().x, rs.buttons()[first]->min_size().x)
            << c.mode << " button " << i;
      first += n;
    }
    EXPECT_EQ(first, rs.buttons().size());
    std::vector<RaceAction> got;
    rs.action.connect([&](RaceAction a) { got.push_back(a); });
    for (auto* b : rs.buttons()) b->pressed.emit();
    EXPECT_EQ(spelled(got), c.acts);
  }
}

TEST(Results, RecordBadgeOnlyForARecord) {
  ResultsScreen a, b;
  a.setup(result(0, 1), race("local"), true);
  b.setup(result(0, 1), race("local"), false);
  EXPECT_TRUE(a.record_shown());
  EXPECT_FALSE(b.record_shown());
}

// A best without a star sits under "O NATAL ATRASOU...": it is told plainly, not cheered.
TEST(Results, ARecordWithoutAStarIsNotCheered) {
  auto words = [](eng::Item& root) {
    std::vector<std::string> out;
    std::function<void(eng::Item&)> walk = [&](eng::Item& it) {
      if (auto* l = dynamic_cast<eng::Label*>(&it)) out.push_back(l->text());
      for (auto& c : it.children()) walk(*c);
    };
    walk(root);
    return out;
  };
  for (int stars : {0, 1, 3}) {
    ResultsScreen rs;
    rs.setup(result(0, stars), race("local"), true);
    const auto w = words(rs);
    const bool cheer = std::find(w.begin(), w.end(), ResultsScreen::RECORD) != w.end();
    const bool plain = std::find(w.begin(), w.end(), ResultsScreen::BEST_SO_FAR) != w.end();
    EXPECT_EQ(cheer, stars > 0) << stars << " stars";
    EXPECT_EQ(plain, stars == 0) << stars << " stars";
  }
}

// Only a race on a seed the relay handed out is ranked; the others say so (online races always
// raced on the room's seed).
TEST(Results, SaysWhenARaceCountsForTheLocalBestOnly) {
  ResultsScreen offline, ranked, online;
  offline.setup(result(0, 1), race("solo_pilot"), false);
  ranked.setup(result(0, 1), race("solo_pilot").with_server_seed(true), false);
  online.setup(result(0, 1), race("host"), false);
  EXPECT_TRUE(offline.offline_shown());
  EXPECT_FALSE(ranked.offline_shown());
  EXPECT_FALSE(online.offline_shown());
}

}  // namespace
}  // namespace tavro
