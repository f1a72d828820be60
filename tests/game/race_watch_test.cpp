// A watched race: the record of a race played through the game runs again on screen with the same
// events at the same steps, and its controls pause it, double its speed and leave it, while no
// touch steers or throws.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "race_fixture.h"
#include "rules/bots.h"
#include "ui/watch_bar.h"

namespace tavro {
namespace {

// The race's event log without the mode each line starts with.
std::vector<std::string> log_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("[ev ", 0) == 0) lines.push_back(line.substr(line.find(']')));
  return lines;
}

class RaceWatch : public RaceTest {
 protected:
  // A local race on route 1 played by bots through the same doors a finger uses, the pilot's
  // stick jolted now and then as a hand would, on a clock cut to 40 s. Leaves its record and
  // event log.
  void play_one() {
    start("local", 1, 77, true);
    race->limit_time(40.0);
    Bots bots(77);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 60 * 60 && !race->finished(); ++i) {
      if (race->started()) {
        const Vec2 p = bots.pilot_input(*race->sim(), Race::STEP);
        const float jolt = i % 97 < 9 ? 0.45f : 0.0f;
        race->ui().steer({static_cast<float>(p.x) - jolt, static_cast<float>(p.y) + jolt});
        if (auto th = bots.deliverer_throw(*race->sim(), Race::STEP))
          race->throw_drag(Race::drag_for(th->to - race->sim()->pos));
      }
      frame(Race::STEP);
    }
    played_log = log_lines(::testing::internal::GetCapturedStdout());
    ASSERT_TRUE(race->finished());
    played = race->sim()->record;
    played_result = race->sim()->result();
  }
  Race& watch() { return start(RaceSetup::watch(played, "Ana", "Bia").value(), true); }
  WatchBar& bar() { return *screen->watch_bar(); }
  eng::Button* bar_button(const std::string& text) {
    for (eng::Button* b : bar().buttons())
      if (b->text() == text) return b;
    return nullptr;
  }
  bool press(const std::string& text) {
    eng::Button* b = bar_button(text);
    if (!b) return false;
    b->pressed.emit();
    return true;
  }

  RaceRecord played;
  RaceResult played_result;
  std::vector<std::string> played_log;
};

TEST_F(RaceWatch, ShowsTheSameEventsAtTheSameStepsAsThePlayedRace) {
  play_one();
  ASSERT_GE(played.throws.size(), 3u)
      << played.pilot.size() << " steps, score " << played_result.score;
  ASSERT_GT(played_log.size(), 5u);
  watch();
  EXPECT_TRUE(race->watching());
  race->limit_time(5.0);  // ignored: the record keeps the clock it was played with
  ::testing::internal::CaptureStdout();
  // Long frames and double speed change how many steps a frame takes, never which.
  ASSERT_TRUE(press("2x"));
  for (int i = 0; i < 40 * 60 && !race->finished(); ++i) frame(i % 3 ? Race::STEP : 0.09);
  const std::vector<std::string> watched = log_lines(::testing::internal::GetCapturedStdout());
  ASSERT_TRUE(race->finished());
  EXPECT_EQ(race->player()->error, ReplayError::None);
  EXPECT_EQ(watched, played_log);
  // What the replay's simulation wrote down is what drove the played race, step for step.
  EXPECT_EQ(race->sim()->record, played);
  EXPECT_EQ(race->sim()->result(), played_result);
  // A watched race keeps no best and shows no results: it ends on its last moment.
  const int best_before = settings->best_for(1).score;
  frames(120);
  EXPECT_EQ(screen->results(), nullptr);
  EXPECT_EQ(hud().center_text(), "FIM DA CORRIDA");
  EXPECT_EQ(settings->best_for(1).score, best_before);
  EXPECT_EQ(bar_button(WatchBar::PAUSE), nullptr) << "nothing left to pause";
  ASSERT_TRUE(press(WatchBar::LEAVE));
  EXPECT_EQ(actions, std::vector<RaceAction>{RaceAction::Menu});
}

TEST_F(RaceWatch, ControlsPauseDoubleTheSpeedAndLeave) {
  play_one();
  watch();
  skip_countdown();
  auto steps = [&] { return race->player()->steps_played(); };
  EXPECT_EQ(hud().notice, "ASSISTINDO");
  int before = steps();
  frames(30);
  EXPECT_EQ(steps() - before, 30);

  ASSERT_TRUE(press("2x"));
  EXPECT_EQ(race->watch_speed(), 2);
  EXPECT_EQ(hud().notice, "ASSISTINDO · 2x");
  before = steps();
  frames(30);
  EXPECT_EQ(steps() - before, 60);

  ASSERT_TRUE(press(WatchBar::PAUSE));
  EXPECT_TRUE(race->paused());
  EXPECT_EQ(hud().notice, "PAUSADO");
  EXPECT_EQ(screen->pause_overlay(), nullptr) << "the controls stay; no pause menu";
  before = steps();
  frames(30);
  EXPECT_EQ(steps(), before);
  ASSERT_TRUE(press(WatchBar::RESUME));
  ASSERT_TRUE(press("1x"));
  frames(30);
  EXPECT_EQ(steps() - before, 30);

  // The world keeps its targets clear of the controls, and of no pause button.
  const std::vector<eng::Rect> covered = screen->covered();
  EXPECT_NE(std::find(covered.begin(), covered.end(), bar().covered()), covered.end());
  EXPECT_EQ(std::find(covered.begin(), covered.end(), hud().pause_rect()), covered.end());
  EXPECT_GT(bar().covered().w, 300.0f);

  // Losing the window pauses it as it pauses a race; nobody's fingers steer or throw.
  race->open_pause();
  EXPECT_TRUE(race->paused());
  EXPECT_NE(bar_button(WatchBar::RESUME), nullptr);
  race->close_pause();
  const eng::Vec2 mid = hud().size() * 0.5f;
  for (eng::Vec2 at : {hud().pause_rect().center(), mid, eng::Vec2{40, mid.y}})
    EXPECT_FALSE(hud().touch_press(0, at));
  race->throw_drag({120, -60});
  frames(2);
  EXPECT_EQ(race->sim()->record.throws.size(),
            static_cast<std::size_t>(
                std::count_if(played.throws.begin(), played.throws.end(),
                              [&](const RecordedThrow& t) { return t.step < steps(); })));
  EXPECT_TRUE(actions.empty());
  ASSERT_TRUE(press(WatchBar::LEAVE));
  EXPECT_EQ(actions, std::vector<RaceAction>{RaceAction::Menu});
}

// A record the relay sent may decode and still not be a race: here 600 throws at one step, of which
// the race refuses the second. The replay stops where it fails, says so and offers only the way
// out, where it once stood still on its clock with PAUSAR offered.
TEST_F(RaceWatch, ARecordThatCannotGoOnSaysSoAndOffersOnlySair) {
  play_one();
  ASSERT_FALSE(played.throws.empty());
  RaceRecord bad = played;
  bad.throws.assign(600, played.throws.front());
  const RecordDecode d = record_from_text(record_to_text(bad));
  ASSERT_TRUE(d) << record_error_name(d.error);
  start(RaceSetup::watch(d.record, "Ana", "Bia").value(), true);
  skip_countdown();
  for (int i = 0; i < 60 * 60 && !race->finished(); ++i) frame(Race::STEP);
  ASSERT_TRUE(race->finished());
  EXPECT_EQ(race->player()->error, ReplayError::ThrowRefused);
  EXPECT_EQ(race->player()->steps_played(), played.throws.front().step);
  EXPECT_EQ(hud().waiting, Race::WATCH_FAILED_TEXT);
  EXPECT_EQ(race->waiting_text(), Race::WATCH_FAILED_TEXT);
  frames(120);
  EXPECT_EQ(hud().waiting, Race::WATCH_FAILED_TEXT) << "no end comes to replace it";
  EXPECT_EQ(hud().center_text(), "");
  EXPECT_EQ(screen->results(), nullptr);
  EXPECT_EQ(bar().controls(), std::vector<WatchControl>{WatchControl::Leave});
  ASSERT_NE(bar_button(WatchBar::LEAVE), nullptr);
  race->open_pause();
  EXPECT_FALSE(race->paused()) << "nothing to pause";
  EXPECT_TRUE(actions.empty());
  ASSERT_TRUE(press(WatchBar::LEAVE));
  EXPECT_EQ(actions, std::vector<RaceAction>{RaceAction::Menu});
}

}  // namespace
}  // namespace tavro
