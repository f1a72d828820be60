// The results screen: titles by stars, the time line, the highlight, the buttons per mode and
// route, the record badge, the score's count up and the stars' pops.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/audio/mixer.h"
#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "services/sfx.h"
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
       {Case{"local", 0, {"again", "swap", "next", "menu", "watch"}, {2, 2, 1}},
        Case{"solo_pilot", 2, {"again", "swap", "menu", "watch"}, {2, 1, 1}},
        Case{"host", 0, {"lobby", "menu", "watch"}, {2, 1}},
        // The guest's device only mirrored the race: it has no record to see it again.
        Case{"guest", 2, {"lobby", "menu"}, {2}}}) {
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

// The score counts up and the stars pop one by one, each with its chime a little higher; a tap
// anywhere but on a button shows the whole at once and presses nothing.
struct ResultsCount : ::testing::Test {
  eng::Scene scene;
  eng::Gui gui{scene};
  eng::Mixer mixer;
  Sfx sfx{mixer, 7};
  ResultsScreen* rs = nullptr;
  std::vector<RaceAction> got;

  void show(int stars) {
    Services svc;
    svc.sfx = &sfx;
    auto screen = std::make_unique<ResultsScreen>(svc);
    screen->setup(result(0, stars), race("local"), false);
    screen->action.connect([this](RaceAction a) { got.push_back(a); });
    rs =
        static_cast<ResultsScreen*>(scene.root().add<eng::Layer>(30)->add_child(std::move(screen)));
    frame(0.0);
  }
  void frame(double dt = 1.0 / 60.0) {
    scene.update(dt);
    scene.end_frame();
  }
  const eng::Sound* last_sound() const {
    const int v = (sfx.next_voice() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE;
    return mixer.sound(sfx.pool_voice(v));
  }
  double last_pitch() const {
    const int v = (sfx.next_voice() + Sfx::POOL_SIZE - 1) % Sfx::POOL_SIZE;
    return mixer.pitch(sfx.pool_voice(v));
  }
};

TEST_F(ResultsCount, TheScoreCountsUpThenEachStarPopsWithARisingChime) {
  show(3);
  EXPECT_TRUE(rs->counting());
  EXPECT_EQ(rs->score_shown(), 0);
  EXPECT_EQ(rs->stars_lit(), 0);
  long long last = 0;
  std::vector<double> pitches;
  int lit = 0;
  for (int i = 0; i < 60 * 4 && rs->counting(); ++i) {
    frame();
    EXPECT_GE(rs->score_shown(), last) << "it only counts up";
    last = rs->score_shown();
    if (rs->stars_lit() != lit) {
      EXPECT_EQ(rs->stars_lit(), lit + 1) << "one star at a time";
      EXPECT_EQ(rs->score_shown(), 1234) << "the stars come once the score is whole";
      EXPECT_EQ(last_sound(), sfx.effect(SoundEffect::Star));
      pitches.push_back(last_pitch());
      lit = rs->stars_lit();
    }
  }
  EXPECT_FALSE(rs->counting());
  EXPECT_EQ(rs->score_shown(), 1234);
  ASSERT_EQ(pitches.size(), 3u);
  // Each a step higher than the one before (the pool jitters a pitch by 4 % at most).
  EXPECT_LT(pitches[0], pitches[2]);
  EXPECT_TRUE(got.empty());
}

TEST_F(ResultsCount, ATapShowsTheWholeAtOnceAndPressesNothing) {
  for (int stars : {0, 2}) {
    SCOPED_TRACE(stars);
    got.clear();
    show(stars);
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_TRUE(rs->counting());
    const int voices = sfx.next_voice();
    eng::PointerEvent e;
    e.touch = 0;
    e.pos = {20, 20};  // the dimmed race, far from every button
    e.kind = eng::PointerEvent::Kind::Down;
    e.pressed = true;
    gui.pointer(e);
    e.kind = eng::PointerEvent::Kind::Up;
    e.pressed = false;
    gui.pointer(e);
    EXPECT_FALSE(rs->counting());
    EXPECT_EQ(rs->score_shown(), 1234);
    EXPECT_EQ(rs->stars_lit(), stars);
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(sfx.next_voice(), voices) << "no chime after the skip";
    EXPECT_EQ(rs->stars_lit(), stars);
    EXPECT_TRUE(got.empty());
    rs->queue_free();
    frame();
  }
}

}  // namespace
}  // namespace tavro
