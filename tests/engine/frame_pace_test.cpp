// Frame pacing and the scene's record of change, which together let a loop at rest sleep.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/frame_pacer.h"
#include "engine/item.h"
#include "engine/layer.h"
#include "engine/particles_item.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "render_fixture.h"

namespace {

// Paces frames on a hand-kept clock, with no real sleeping, and checks when a scene reports a
// change. The pacing tests pass a frame's start, its end and whether it drew to delay, then add
// the answer to their own time, so each result is plain arithmetic. The scene tests bring a
// fixture to rest with settle, make an edit or start a tween, and read changed(). The scene must
// be at rest first, or a mark left from building it would pass for the edit's.
constexpr double P = 1.0 / 60.0;

// Runs `n` frames of `busy` seconds each, sleeping as told; returns the sleeps.
std::vector<double> run(eng::FramePacer& pacer, int n, double busy, bool drew, double& t) {
  std::vector<double> sleeps;
  for (int i = 0; i < n; ++i) {
    const double start = t;
    t += busy;
    const double d = pacer.delay(start, t, drew);
    sleeps.push_back(d);
    // The sleep goes onto the caller's clock, which is held by reference, so a second call to run
    // carries on where the first one ended.
    t += d;
  }
  return sleeps;
}

TEST(FramePacer, WithoutVsyncFramesStartAPeriodApart) {
  eng::FramePacer pacer(P, false);
  double t = 100.0;
  const double t0 = t;
  run(pacer, 120, 0.004, true, t);
  // The busy time has to come out of the period, not on top of it: 120 sleeps of a full period
  // would end 120 * 0.004 = 0.48 s late.
  EXPECT_NEAR(t - t0, 120 * P, 1e-9);
}

TEST(FramePacer, LateWakingDoesNotAddUp) {
  eng::FramePacer pacer(P, false);
  double t = 0.0;
  for (int i = 0; i < 60; ++i) {
    const double start = t;
    t += 0.002;
    t += pacer.delay(start, t, true) + 0.0005;  // every sleep overshoots half a millisecond
  }
  // Only the last overshoot is left, because each sleep is measured to a fixed schedule and makes
  // up for the one before. Added up, they would come to 60 * 0.0005 = 0.03 s.
  EXPECT_NEAR(t, 60 * P + 0.0005, 1e-9);
}

TEST(FramePacer, ASlowFrameIsNotFollowedByABurst) {
  eng::FramePacer pacer(P, false);
  double t = 0.0;
  run(pacer, 5, 0.002, true, t);
  EXPECT_EQ(run(pacer, 1, 0.1, true, t)[0], 0.0);  // a 100 ms hitch
  // The next frames are a period apart again, not squeezed together to catch up.
  std::vector<double> after = run(pacer, 3, 0.002, true, t);
  // The hitch lasted six periods. Were the missed starts still owed, these three sleeps would be 0
  // instead of about 0.0147 s.
  for (double d : after) EXPECT_NEAR(d, P - 0.002, 1e-9);
}

TEST(FramePacer, TrustsAPresentThatWaits) {
  eng::FramePacer pacer(P, true);
  double t = 0.0;
  // Each frame is busy for exactly one period, as if the present had blocked, so no sleep may be
  // added on top.
  for (double d : run(pacer, 100, P, true, t)) EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(pacer.trusting_vsync());
}

TEST(FramePacer, StopsTrustingVsyncThatNeverWaits) {
  eng::FramePacer pacer(P, true);
  double t = 0.0;
  // Drawn frames of 1 ms cannot have waited for a 60 Hz screen. Ten frames beyond QUICK_FRAMES
  // make sure the last sleep falls after the pacer has changed its mind, while the first still
  // falls before.
  std::vector<double> sleeps = run(pacer, eng::FramePacer::QUICK_FRAMES + 10, 0.001, true, t);
  EXPECT_FALSE(pacer.trusting_vsync());
  EXPECT_EQ(sleeps[0], 0.0);
  EXPECT_NEAR(sleeps.back(), P - 0.001, 1e-9);
}

TEST(FramePacer, FramesThatDrawNothingSleepEvenWithVsync) {
  eng::FramePacer pacer(P, true);
  double t = 0.0;
  // With nothing drawn there is no present to wait in, so the pacer has to sleep out the period
  // itself.
  for (double d : run(pacer, 10, 0.0002, false, t)) EXPECT_NEAR(d, P - 0.0002, 1e-9);
  EXPECT_TRUE(pacer.trusting_vsync());
}

// One frame drawn, so the scene starts at rest.
void settle(RenderFixture& f) {
  f.scene.update(0.016);
  f.render();
  f.scene.end_frame();
  f.scene.update(0.016);
}

TEST(SceneChange, EveryVisibleEditMarksTheScene) {
  struct Case {
    std::string what;
    std::function<void(RenderFixture&, eng::Item&)> edit;
  };
  const std::vector<Case> cases = {
      {"position",
       [](RenderFixture&, eng::Item& it) {
         it.set_position({3, 0});
       }},
      {"rotation", [](RenderFixture&, eng::Item& it) { it.set_rotation(0.5f); }},
      {"scale", [](RenderFixture&, eng::Item& it) { it.set_scale(2.0f); }},
      {"visible", [](RenderFixture&, eng::Item& it) { it.set_visible(false); }},
      {"alpha", [](RenderFixture&, eng::Item& it) { it.set_alpha(0.5f); }},
      {"self modulate",
       [](RenderFixture&, eng::Item& it) {
         it.set_self_modulate({1, 0, 0, 1});
       }},
      {"z", [](RenderFixture&, eng::Item& it) { it.set_z(4); }},
      {"blend", [](RenderFixture&, eng::Item& it) { it.set_blend(eng::Blend::Add); }},
      {"clip",
       [](RenderFixture&, eng::Item& it) {
         it.set_clip(eng::Rect{0, 0, 5, 5});
       }},
      {"redraw", [](RenderFixture&, eng::Item& it) { it.queue_redraw(); }},
      {"child added", [](RenderFixture&, eng::Item& it) { it.add(); }},
      {"freed",
       [](RenderFixture& f, eng::Item& it) {
         it.queue_free();
         // Freeing is only queued until the frame ends, so the mark has to be there after the very
         // end_frame that removes the item.
         f.scene.end_frame();
       }},
      {"order", [](RenderFixture& f, eng::Item&) { f.scene.root().add()->set_index(0); }},
      {"camera zoom",
       [](RenderFixture& f, eng::Item&) {
         auto* cam = f.scene.root().add<eng::Camera>();
         cam->make_current();
         // Adding a camera and making it current are changes too. Settling here absorbs them, so
         // that only the zoom can set the mark.
         settle(f);
         cam->set_zoom(2.0f);
       }},
      {"layer index",
       [](RenderFixture& f, eng::Item&) {
         auto* layer = f.scene.root().add<eng::Layer>(3);
         settle(f);
         layer->set_index(4);
       }},
      {"clear colour",
       [](RenderFixture& f, eng::Item&) {
         f.scene.set_clear_color({1, 1, 1, 1});
       }},
      {"view size",
       [](RenderFixture& f, eng::Item&) {
         f.scene.set_view_size({100, 50});
       }},
  };
  for (const Case& c : cases) {
    RenderFixture f(40, 30);
    eng::Item* it = f.scene.root().add();
    it->set_draw([](eng::Canvas& cv) { cv.rect({0, 0, 10, 10}, eng::colors::WHITE); });
    settle(f);
    // This is an ASSERT because the check after the edit would prove nothing if the scene were
    // already marked.
    ASSERT_FALSE(f.scene.changed()) << c.what;
    c.edit(f, *it);
    EXPECT_TRUE(f.scene.changed()) << c.what;
  }
}

TEST(SceneChange, RestingSceneStaysUnchanged) {
  RenderFixture f(40, 30);
  eng::Item* it = f.scene.root().add();
  it->set_draw([](eng::Canvas& cv) { cv.rect({0, 0, 10, 10}, eng::colors::WHITE); });
  it->set_position({5, 5});
  it->after(10.0, [] {});  // a timer that has not fired yet shows nothing
  // An emitter with nothing out.
  f.scene.root().add<eng::ParticlesItem>(eng::EmitterConfig{})->set_emitting(false);
  settle(f);
  settle(f);
  EXPECT_FALSE(f.scene.changed());
  // Setting what is already there is no change.
  it->set_position({5, 5});
  it->set_visible(true);
  it->set_modulate(eng::colors::WHITE);
  EXPECT_FALSE(f.scene.changed());
}

TEST(SceneChange, ATweenMarksEveryFrameUntilItEnds) {
  RenderFixture f(40, 30);
  eng::Item* it = f.scene.root().add();
  it->set_draw([](eng::Canvas& cv) { cv.rect({0, 0, 10, 10}, eng::colors::WHITE); });
  settle(f);
  it->tween().move_to(*it, {20, 0}, 0.1);
  int marked = 0;
  for (int i = 0; i < 20; ++i) {
    f.scene.update(0.016);
    // Read before end_frame, while the mark of this update still stands.
    if (f.scene.changed()) ++marked;
    f.render();
    f.scene.end_frame();
  }
  // 0.1 s in steps of 0.016 s is 6.25 steps, so about seven updates move the item, with one to
  // spare either way. All 20 frames would be marked if the end of the tween went unnoticed.
  EXPECT_GE(marked, 6);
  EXPECT_LE(marked, 8);
}

}  // namespace
