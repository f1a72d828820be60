/*
 * Checks the easing curves as plain functions, then tweens driven by explicit time steps, with no
 * clock involved. Most tweens belong to an item and advance through the scene's update, while one
 * test drives an animator directly with a bare tracker as owner. Because the steps are fixed,
 * positions in mid-flight can be worked out by hand and compared. The later tests cover lifetime:
 * what happens when the owner dies, has not joined a scene yet, or the tween is paused or killed.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/animator.h"
#include "engine/easing.h"
#include "engine/item.h"
#include "engine/scene.h"

using eng::Ease;
using eng::Trans;

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  const Trans all[] = {Trans::Linear, Trans::Quad,    Trans::Cubic, Trans::Sine,
                       Trans::Back,   Trans::Elastic, Trans::Bounce};
  const Ease modes[] = {Ease::In, Ease::Out, Ease::InOut, Ease::OutIn};
  for (Trans t : all)
    for (Ease e : modes) {
      EXPECT_NEAR(eng::ease(0.0f, t, e), 0.0f, 1e-5f) << int(t) << "/" << int(e);
      EXPECT_NEAR(eng::ease(1.0f, t, e), 1.0f, 1e-5f) << int(t) << "/" << int(e);
      // Outside 0..1 the progress is clamped, so a late frame never overshoots the end.
      EXPECT_NEAR(eng::ease(1.5f, t, e), 1.0f, 1e-5f);
    }
}

TEST(Easing, BackAndElasticOvershootBounceDoesNot) {
  // Each extreme starts on the near side of its expected value, so only a sampled point can move
  // it past the limits checked below.
  float back_max = 0, elastic_max = 0, elastic_min = 0, bounce_min = 1, bounce_max = 0;
  float back_in_min = 0;
  for (int i = 0; i <= 1000; ++i) {
    float t = i / 1000.0f;
    back_max = std::max(back_max, eng::ease(t, Trans::Back, Ease::Out));
    back_in_min = std::min(back_in_min, eng::ease(t, Trans::Back, Ease::In));
    elastic_max = std::max(elastic_max, eng::ease(t, Trans::Elastic, Ease::Out));
    elastic_min = std::min(elastic_min, eng::ease(t, Trans::Elastic, Ease::In));
    float b = eng::ease(t, Trans::Bounce, Ease::In);
    bounce_min = std::min(bounce_min, b), bounce_max = std::max(bounce_max, b);
  }
  EXPECT_NEAR(back_max, 1.1f, 0.01f);  // the classic 10 % overshoot
  // The In form mirrors Out: it dips below 0 at the start where Out rises above 1 near the end.
  EXPECT_LT(back_in_min, -0.09f);
  EXPECT_GT(elastic_max, 1.2f);
  EXPECT_LT(elastic_min, -0.2f);
  EXPECT_GE(bounce_min, 0.0f);
  EXPECT_LE(bounce_max, 1.0f);
  // The in form of the bounce: small hops first, the largest drop last.
  EXPECT_LT(eng::ease(0.5f, Trans::Bounce, Ease::In), 0.3f);
  // Quad Out is 1 - (1 - t)², so 0.5 gives 1 - 0.25 = 0.75.
  EXPECT_NEAR(eng::ease(0.5f, Trans::Quad, Ease::Out), 0.75f, 1e-6f);
}

TEST(Tween, SequenceChainsFromWhereTheLastTrackLeftOff) {
  eng::Scene scene;
  eng::Item* it = scene.root().add();
  bool done = false;
  it->tween()
      .rotate_to(*it, 0.5f, 0.12)
      .rotate_to(*it, -0.3f, 0.12)
      .rotate_to(*it, 0.0f, 0.2)
      .on_finished([&] { done = true; });
  scene.update(0.12);
  EXPECT_NEAR(it->rotation(), 0.5f, 1e-5f);
  scene.update(0.06);  // halfway through the second leg: from 0.5 towards -0.3
  EXPECT_NEAR(it->rotation(), 0.1f, 1e-4f);
  // The first 0.06 ends the second leg at -0.3; the other 0.1 is half of the third leg, so the
  // rotation is -0.15.
  scene.update(0.06 + 0.1);
  EXPECT_NEAR(it->rotation(), -0.15f, 1e-4f);
  EXPECT_FALSE(done);
  scene.update(0.1);
  EXPECT_NEAR(it->rotation(), 0.0f, 1e-5f);
  // The callback runs in the same update that completes the last track, not one frame later.
  EXPECT_TRUE(done);
}

TEST(Tween, ParallelTracksDelaysAndLeftoverTime) {
  eng::Scene scene;
  eng::Item* it = scene.root().add();
  it->set_position({0, 0});
  // x over 0.8 s; y hops up in 0.3 s, then from 0.3 s falls back in 0.5 s.
  it->tween()
      .move_x_to(*it, 80, 0.8)
      .with()
      .move_y_to(*it, -90, 0.3)
      .ease(Trans::Quad, Ease::Out)
      .with()
      .move_y_to(*it, 0, 0.5)
      .delay(0.3)
      .fade_to(*it, 0.0f, 0.5);
  scene.update(0.3);
  // 0.3 of 0.8 s is three eighths of the way to 80, so x is 30, while the hop has just reached its
  // top.
  EXPECT_NEAR(it->position().x, 30, 1e-3f);
  EXPECT_NEAR(it->position().y, -90, 1e-3f);
  scene.update(0.25);
  // The fall is 0.25 s into its 0.5 s. It must start from the -90 reached when its delay ended,
  // not from the 0 held when the step began, to be at -45.
  EXPECT_NEAR(it->position().y, -45, 1e-3f);
  // The fade has no with() before it, so it waits for the longest parallel track, 0.8 s.
  EXPECT_FLOAT_EQ(it->alpha(), 1.0f);
  // One long frame: the step ends at 0.8 s and the 0.2 s left over go to the fade.
  scene.update(0.45);
  EXPECT_NEAR(it->position().x, 80, 1e-3f);
  // 0.2 s of a 0.5 s fade is 0.4 of the way from 1 to 0, which leaves 0.6.
  EXPECT_NEAR(it->alpha(), 0.6f, 1e-3f);
}

TEST(Tween, FreedOwnerSilencesTweenAndTimer) {
  eng::Scene scene;
  eng::Item* it = scene.root().add();
  int calls = 0;
  int finished = 0;
  it->after(0.5, [&] { ++calls; });
  it->tween().move_to(*it, {100, 0}, 1.0).call([&] { ++calls; }).on_finished([&] { ++finished; });
  scene.update(0.25);
  it->queue_free();
  // Freeing is deferred to the end of the frame, so the item must be gone before the next update.
  scene.end_frame();
  // Long enough for both the 0.5 s timer and the 1 s move to have fired, had they survived.
  scene.update(2.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(scene.animator().running(), 0u);
}

TEST(Tween, OwnerGoneMidSequenceStopsAtOnce) {
  eng::Animator anim;
  auto owner = std::make_unique<eng::Tracker>();
  int first = 0, second = 0;
  anim.tween(*owner).call([&] { ++first; }).wait(1.0).call([&] { ++second; });
  // Runs the first call and enters the wait, so the owner dies between two steps.
  anim.update(0.1);
  owner.reset();
  anim.update(5.0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(Tween, TweenMadeBeforeTheItemJoinsASceneWaitsForIt) {
  eng::Scene scene;
  auto item = std::make_unique<eng::Item>();
  item->tween().move_to(*item, {10, 0}, 1.0);
  scene.update(0.5);  // not in the scene yet: nothing moves
  eng::Item* it = scene.root().add_child(std::move(item));
  EXPECT_FLOAT_EQ(it->position().x, 0.0f);
  scene.update(0.5);
  // The half second before joining does not count: 0.5 of 1 s gives 5, not 10.
  EXPECT_NEAR(it->position().x, 5.0f, 1e-4f);
}

TEST(Tween, KillAndPause) {
  eng::Scene scene;
  eng::Item* it = scene.root().add();
  eng::TweenHandle t = it->tween().move_x_to(*it, 100, 1.0).handle();
  scene.update(0.5);
  t.set_paused(true);
  scene.update(0.5);
  EXPECT_NEAR(it->position().x, 50, 1e-3f);
  // A paused tween still counts as running; only finishing or killing it ends that.
  EXPECT_TRUE(t.running());
  // Resumed before the kill, so that the item standing still below is due to the kill and not to
  // the pause.
  t.set_paused(false);
  t.kill();
  scene.update(0.5);
  EXPECT_NEAR(it->position().x, 50, 1e-3f);
  EXPECT_FALSE(t.running());
  t.kill();  // the tween is gone: the handle does nothing
  EXPECT_FALSE(t.running());
}
