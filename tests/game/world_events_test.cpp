// What each simulation event leaves in the world: its pop-up texts, the gifts that tumble off the
// sled, the shake, and that all of it goes away again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/particle_item.h"
#include "game/popup_text.h"
#include "world_fixture.h"

namespace tavro {
namespace {

// Feeds hand-made simulation events to a world view and checks the effects they leave among its
// children. ev builds an event at a fixed place, on_event hands it over, and effects_of sorts the
// view's direct children into pop-up texts, particle bursts and lost gifts. Tests of what an event
// shows read the children straight after on_event, before a frame can age them. Tests of lifetimes
// and caps step WorldFixture::frame, which advances the scene by 1/60 s and then ends its frame.
struct Effects {
  std::vector<std::string> texts;
  int lost_gifts = 0;
  int bursts = 0;
};

Effects effects_of(const WorldView& v) {
  Effects fx;
  for (const auto& c : v.children()) {
    // An effect that has ended can stay in the list until the scene clears it, so it no longer
    // counts as shown.
    if (c->queued_for_free()) continue;
    if (auto* p = dynamic_cast<const PopupText*>(c.get()))
      fx.texts.push_back(p->text());
    else if (dynamic_cast<const ParticleItem*>(c.get()))
      ++fx.bursts;
    else if (c->z() == 12)
      ++fx.lost_gifts;
  }
  return fx;
}

SimEvent ev(EventKind k) {
  SimEvent e(k);
  e.pos = {5000, 20};
  return e;
}

TEST(WorldEvents, EachKindShowsItsTextsAndLostGifts) {
  struct Case {
    const char* name;
    SimEvent e;
    std::vector<std::string> texts;
    int lost;
    bool burst;
    double shake;
  };
  // A combo of 1 must add no text of its own; the next event, with a combo of 2, must add "COMBO
  // x2".
  SimEvent aerial = ev(EventKind::Deliver);
  aerial.pts = 150, aerial.air = true, aerial.combo = 1;
  SimEvent combo = ev(EventKind::Deliver);
  combo.pts = 120, combo.combo = 2;
  SimEvent rock0 = ev(EventKind::Crash);
  rock0.kind = ObstacleKind::Rock;
  SimEvent rock1 = rock0;
  rock1.lost = 1;
  SimEvent penguin = ev(EventKind::Crash);
  penguin.kind = ObstacleKind::Penguin;
  SimEvent splash2 = ev(EventKind::Splash);
  splash2.lost = 2;
  SimEvent splash0 = ev(EventKind::Splash);
  SimEvent hit = ev(EventKind::BallHit);
  hit.lost = 1;

  std::vector<Case> cases = {
      {"aerial delivery", aerial, {"+150  AÉREA!"}, 0, true, 0},
      {"combo delivery", combo, {"+120", "COMBO x2"}, 0, true, 0},
      {"burn", ev(EventKind::Burn), {"QUEIMOU!"}, 0, true, 0},
      {"miss", ev(EventKind::Miss), {"errou"}, 0, true, 0},
      {"hat", ev(EventKind::Hat), {"NA CARTOLA!"}, 0, true, 0},
      {"goblin", ev(EventKind::GoblinKo), {"RANZINZA KO! +50"}, 0, true, 0},
      {"crash, no gift", rock0, {"POF!"}, 0, true, 0.8},
      {"crash, a gift", rock1, {"POF!  -1 presente"}, 1, true, 0.8},
      {"penguin", penguin, {"QUÉÉÉ!"}, 0, true, 0.8},
      {"splash of two", splash2, {"TCHIBUM!"}, 2, true, 1.0},
      {"splash of none", splash0, {"TCHIBUM!"}, 0, true, 1.0},
      {"snowball hit", hit, {"BOLADA!"}, 1, true, 0.6},
      {"jump", ev(EventKind::Jump), {"UHUL!"}, 0, false, 0},
      {"turbo", ev(EventKind::Turbo), {"TURBO!"}, 0, false, 0},
      {"land", ev(EventKind::Land), {}, 0, true, 0.3},
      {"respawn", ev(EventKind::Respawn), {}, 0, true, 0},
      {"bank", ev(EventKind::Bank), {}, 0, true, 0},
      {"snowball miss", ev(EventKind::BallMiss), {}, 0, true, 0},
      {"finish", ev(EventKind::Finish), {}, 0, true, 0},
      {"throw", ev(EventKind::Throw), {}, 0, false, 0},
      {"ball", ev(EventKind::Ball), {}, 0, false, 0},
      {"timeup", ev(EventKind::Timeup), {}, 0, false, 0},
      {"end", ev(EventKind::End), {}, 0, false, 0},
      {"nogift", ev(EventKind::NoGift), {}, 0, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new view for each row: effects left by the previous row would be counted again, and its
    // stronger shake would hide a weaker one.
    WorldFixture w(1);
    w.view->on_event(k.e);
    const Effects fx = effects_of(*w.view);
    // The order counts as well: texts come in child order, so the points must be added before the
    // combo line.
    EXPECT_EQ(fx.texts, k.texts);
    EXPECT_EQ(fx.lost_gifts, k.lost);
    EXPECT_EQ(fx.bursts, k.burst ? 1 : 0);
    EXPECT_DOUBLE_EQ(w.view->shake_strength(), k.shake);
  }
}

TEST(WorldEvents, DepotShowsWhatItAddedEvenWhenNothing) {
  WorldFixture w(2);
  ASSERT_FALSE(w.route().depots.empty());
  const Depot& d = w.route().depots.front();
  SimEvent e(EventKind::Depot);
  e.id = d.id;
  e.add = 0;
  w.view->on_event(e);
  EXPECT_EQ(effects_of(*w.view).texts, std::vector<std::string>{"+0 presentes"});
  // An id that is no depot shows nothing.
  WorldFixture v(2);
  // The first view still holds its pop-up, so the unknown id is tried on a fresh one.
  e.id = 999;
  v.view->on_event(e);
  EXPECT_TRUE(effects_of(*v.view).texts.empty());
}

TEST(WorldEvents, ComboTextStandsFiftyAboveThePoints) {
  WorldFixture w(0);
  SimEvent e = ev(EventKind::Deliver);
  e.pts = 140, e.combo = 3;
  w.view->on_event(e);
  std::vector<float> ys;
  for (const auto& c : w.view->children())
    if (dynamic_cast<const PopupText*>(c.get())) ys.push_back(c->position().y);
  ASSERT_EQ(ys.size(), 2u);
  // Screen y grows downwards, so the combo text, added second, has the smaller y.
  EXPECT_FLOAT_EQ(ys[0] - ys[1], 50.0f);
}

TEST(WorldEvents, EffectsRemoveThemselves) {
  WorldFixture w(1);
  SimEvent s = ev(EventKind::Splash);
  s.lost = 2;
  w.view->on_event(s);
  const size_t base = w.view->children().size() - 4;  // pop-up, burst and two lost gifts
  const Vec2 pos{300, 0};
  for (int i = 0; i < 79; ++i) w.frame(pos);  // 1.32 s: the pop-up is gone
  Effects fx = effects_of(*w.view);
  EXPECT_TRUE(fx.texts.empty());
  EXPECT_EQ(fx.bursts, 1);
  EXPECT_EQ(fx.lost_gifts, 2);
  for (int i = 0; i < 45; ++i) w.frame(pos);  // 2.07 s: all gone
  // The raw child count also includes nodes merely queued for removal, so this proves they have
  // really left the view.
  EXPECT_EQ(w.view->children().size(), base);
}

}  // namespace
}  // namespace tavro

namespace tavro {
namespace {

// Both caps are compared with the sum of the three kinds; a splash that loses 15 gifts can ask for
// 17 places.
int shown(const Effects& fx) {
  return static_cast<int>(fx.texts.size()) + fx.lost_gifts + fx.bursts;
}

TEST(WorldEvents, AFloodOfEventsLeavesNoMoreEffectsThanTheCapsAllow) {
  WorldFixture w(0);
  w.frame({5000, 20});
  SimEvent splash = ev(EventKind::Splash);
  splash.lost = 15;
  for (int i = 0; i < 500; ++i) w.view->on_event(ev(EventKind::Deliver));
  // Equality shows that the share is used up as well as respected; no frame runs between the 500
  // events.
  EXPECT_EQ(shown(effects_of(*w.view)), WorldView::FX_PER_FRAME) << "one frame's share";
  // These 40 frames last 0.67 s, less than a splash's burst and gifts live, so the world fills up.
  for (int f = 0; f < 40; ++f) {
    for (int i = 0; i < 200; ++i) w.view->on_event(splash);
    w.frame({5000, 20}, f / 60.0);
    EXPECT_LE(shown(effects_of(*w.view)), WorldView::FX_ALIVE);
  }
  EXPECT_EQ(w.view->effects_alive(), WorldView::FX_ALIVE) << "the world stays as full as allowed";
  // The clock goes on from 1.0, past the 0.65 reached above, and four seconds outlast the effects.
  for (int f = 0; f < 240; ++f) w.frame({5000, 20}, 1.0 + f / 60.0);
  EXPECT_EQ(shown(effects_of(*w.view)), 0);
  EXPECT_EQ(w.view->effects_alive(), 0) << "every effect that ends gives its place back";
}

}  // namespace
}  // namespace tavro
