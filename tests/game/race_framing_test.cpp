// The race's framing: through whole bot races, every chimney still waiting within throwing range
// is on screen and clear of what the HUD draws over the race, and the next one ahead is kept from
// under its top band before it is in range, at every window shape; the texts that rise over the
// world stay on screen too.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/item.h"
#include "game/popup_text.h"
#include "game/world_view.h"
#include "race_fixture.h"
#include "rules/bots.h"

namespace tavro {
namespace {

using RaceFraming = RaceTest;

// The view rectangle of a world rectangle, as the camera shows it now.
eng::Rect on_view(const WorldView& w, const eng::Rect& r) {
  const eng::Vec2 a = w.to_view({r.x, r.y}), b = w.to_view({r.x + r.w, r.y + r.h});
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

bool inside(const eng::Rect& r, eng::Vec2 view) {
  return r.x >= 0 && r.y >= 0 && r.x + r.w <= view.x && r.y + r.h <= view.y;
}

struct Framing {
  const char* mode;
  int route;
  // 1280x720, 2400x1080, 1024x768 and 854x480 windows in view units, a 21:9 one, and a 4:3 one
  // laid out on a taller canvas.
  eng::Vec2 view;
};

std::string name_of(const Framing& fc) {
  return std::string(fc.mode) + " route " + std::to_string(fc.route) + " at " +
         std::to_string(int(fc.view.x));
}

// A frame's play by the bots, once the race runs: the pilot steers and the deliverer throws.
void play(Race& r, Bots& bots) {
  const RaceSim& sim = *r.sim();
  if (!r.started() || sim.over) return;
  const Vec2 p = bots.pilot_input(sim, Race::STEP);
  r.ui().steer({float(p.x), float(p.y)});
  if (auto th = bots.deliverer_throw(sim, Race::STEP))
    r.throw_drag(Race::drag_for(th->to - sim.pos));
}

TEST_F(RaceFraming, EveryChimneyInRangeIsOnScreenAndClearOfTheHudThroughABotRace) {
  const Framing cases[] = {
      {"local", 0, {1280, 720}},
      {"local", 1, {1280, 720}},
      {"local", 2, {1280, 720}},
      {"local", 0, {1600, 720}},
      {"local", 1, {1600, 720}},
      {"local", 2, {960, 720}},
      {"local", 0, {960, 720}},
      {"local", 1, {1281, 720}},
      {"local", 2, {1680, 720}},
      {"local", 1, {1280, 960}},
      // The online look, where the bar shows the partner's progress too.
      {"host", 1, {1280, 720}},
      {"host", 1, {1600, 720}},
      {"host", 1, {1281, 720}},
  };
  for (const Framing& fc : cases) {
    SCOPED_TRACE(name_of(fc));
    Race& r = start(fc.mode, fc.route, 11);
    scene->set_view_size(fc.view);
    Bots bots(12);
    const RaceSim& sim = *r.sim();
    const WorldView& world = *r.world();
    int checked = 0, failures = 0, frames_run = 0, marked = 0, marks_under = 0;
    float least_zoom = WorldView::ZOOM;
    // The framing eases in ahead of need: its moves from one frame to the next stay small.
    float worst_move = 0, worst_zoom_step = 0;
    eng::Vec2 last_off = world.frame_offset();
    float last_zoom = world.zoom();
    while (!sim.over && frames_run < 60 * 200) {
      play(r, bots);
      frame(Race::STEP);
      ++frames_run;
      if (!r.started() || sim.over) continue;
      least_zoom = std::min(least_zoom, world.zoom());
      worst_move = std::max(worst_move, (world.frame_offset() - last_off).length() * world.zoom());
      worst_zoom_step = std::max(worst_zoom_step, std::abs(world.zoom() - last_zoom));
      last_off = world.frame_offset();
      last_zoom = world.zoom();
      const std::vector<eng::Rect> hud_rects = hud().covered();
      // The next chimney ahead, within twice the throwing range, is never drawn under the HUD's
      // top band (the bar, the numbers): its ring is the target the deliverer looks for next.
      const House* next = nullptr;
      for (const House& h : sim.route().houses)
        if (!sim.delivered.count(h.id) && h.chim.x >= sim.pos.x &&
            (!next || h.chim.x < next->chim.x))
          next = &h;
      if (next && next->chim.distance_to(sim.pos) <= 2 * RaceSim::RANGE) {
        eng::Rect box = WorldView::ring_box(next->chim);
        box.y = float(next->chim.y) - WorldView::MARK_UP;
        box.h = WorldView::MARK_UP + WorldView::MARK_DOWN;
        const eng::Rect ring = on_view(world, box);
        bool under = false;
        for (const eng::Rect& c : hud_rects)
          under = under || (c.center().y < fc.view.y * 0.5f && ring.intersects(c));
        if (ring.intersects({0, 0, fc.view.x, fc.view.y})) ++marked;
        if (under && ++marks_under <= 3)
          ADD_FAILURE() << "next house " << next->id << " at t=" << sim.t
                        << " under the HUD: ring at " << ring.x << "," << ring.y << " " << ring.w
                        << "x" << ring.h;
      }
      for (const House& h : sim.route().houses) {
        if (sim.delivered.count(h.id) || h.chim.distance_to(sim.pos) > RaceSim::RANGE) continue;
        ++checked;
        // The ring and the marker that points at it: both are what the deliverer aims at.
        eng::Rect box = WorldView::ring_box(h.chim);
        box.y = float(h.chim.y) - WorldView::MARK_UP;
        box.h = WorldView::MARK_UP + WorldView::MARK_DOWN;
        const eng::Rect ring = on_view(world, box);
        bool ok = inside(ring, fc.view);
        for (const eng::Rect& c : hud_rects) ok = ok && !ring.intersects(c);
        if (!ok && ++failures <= 3)
          ADD_FAILURE() << "house " << h.id << " at t=" << sim.t << ": ring at " << ring.x << ","
                        << ring.y << " " << ring.w << "x" << ring.h;
      }
    }
    EXPECT_TRUE(sim.over);
    EXPECT_GT(checked, 200);  // the race did pass houses within range
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(marks_under, 0) << marks_under << " of " << marked
                              << " frames with the next on screen";
    EXPECT_GE(least_zoom, WorldView::ZOOM_MIN);
    EXPECT_LT(worst_move, 12.0f);  // view units in one frame: no jump
    EXPECT_LT(worst_zoom_step, 0.01f);
    std::printf(
        "[framing] route %d view %.0fx%.0f: %d chimneys checked, least zoom %.2f, largest step "
        "%.1f units and %.3f zoom\n",
        fc.route, fc.view.x, fc.view.y, checked, least_zoom, worst_move, worst_zoom_step);
  }
}

TEST_F(RaceFraming, HudRectanglesCoverItsNumbersBarAndChips) {
  start("local", 0, 5);
  frame(Race::STEP);
  const std::vector<eng::Rect> rects = hud().covered();
  const eng::Vec2 view = scene->view_size();
  // Pause, score, timer, gifts and their icon, the bar, both chips: each on screen.
  ASSERT_GE(rects.size(), 8u);
  for (const eng::Rect& c : rects) {
    EXPECT_FALSE(c.empty());
    EXPECT_TRUE(inside(c, view)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  EXPECT_TRUE(hud().timer_label().rect().intersects(rects[2]));
  // Hidden under the pause overlay, the HUD covers nothing.
  race->open_pause();
  frame(Race::STEP);
  EXPECT_TRUE(screen->covered().empty());
}

TEST_F(RaceFraming, PopUpsRiseWithinTheViewBelowTheTopBand) {
  Race& r = start("local", 0, 5);
  skip_countdown();
  frames(30);
  WorldView& world = const_cast<WorldView&>(*r.world());
  const eng::Vec2 view = scene->view_size();
  float top = 0;
  for (const eng::Rect& c : world.covered())
    if (c.center().y < view.y * 0.5f) top = std::max(top, c.y + c.h);
  // A text asked for well above the top of the view, and one beyond its right edge.
  const Vec2 sled = r.sim()->pos;
  auto* high = static_cast<PopupText*>(world.popup("+100", sled + Vec2{0, -2000}));
  auto* far = static_cast<PopupText*>(world.popup("COMBO x3", sled + Vec2{5000, 0}));
  ASSERT_TRUE(high && far);
  for (int i = 0; i < 50; ++i) {  // until both have risen all the way
    frame(Race::STEP);
    for (PopupText* p : {high, far}) {
      const eng::Vec2 at = world.to_view({p->position().x, p->position().y - 30});
      EXPECT_GE(at.y, top - 1) << p->text();
      EXPECT_GE(at.x - 0.5f * p->width() * world.zoom(), -1) << p->text();
      EXPECT_LE(at.x + 0.5f * p->width() * world.zoom(), view.x + 1) << p->text();
    }
  }
}

// Through whole bot races the texts that rise over the world (scores, combos, crashes) stay in
// the view, below the HUD's top band whatever the camera does, apart from each other, and give
// way to the word that ends the race.
TEST_F(RaceFraming, PopUpsStayInTheViewApartAndClearOfTheHudThroughABotRace) {
  const Framing cases[] = {{"local", 0, {1280, 720}},
                           {"local", 1, {1281, 720}},
                           {"local", 2, {1600, 720}},
                           {"host", 1, {1280, 720}}};
  for (const Framing& fc : cases) {
    SCOPED_TRACE(name_of(fc));
    Race& r = start(fc.mode, fc.route, 7);
    scene->set_view_size(fc.view);
    Bots bots(7);
    const RaceSim& sim = *r.sim();
    const WorldView& world = *r.world();
    int shown = 0, failures = 0, frames_run = 0, after_end = 0;
    auto fail = [&](const std::string& what) {
      if (++failures <= 4) ADD_FAILURE() << "t=" << sim.t << ": " << what;
    };
    while (frames_run < 60 * 200 && after_end < 90) {
      play(r, bots);
      frame(Race::STEP);
      ++frames_run;
      if (sim.over) ++after_end;
      const std::vector<eng::Rect> texts = world.popup_rects();
      if (!hud().center_text().empty() && sim.over && !texts.empty())
        fail("a text rises under \"" + hud().center_text() + "\"");
      const float top = WorldView::covered_bands(hud().covered(), fc.view).first;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const eng::Rect& a = texts[i];
        ++shown;
        if (!inside(a, fc.view)) fail("a text outside the view");
        if (a.y < top - 0.5f) fail("a text in the top band, at y " + std::to_string(a.y));
        for (std::size_t j = i + 1; j < texts.size(); ++j)
          if (a.intersects(texts[j]))
            fail("two texts on each other, at " + std::to_string(a.x) + "," + std::to_string(a.y) +
                 " and " + std::to_string(texts[j].x) + "," + std::to_string(texts[j].y) + " " +
                 std::to_string(texts[j].w) + "x" + std::to_string(texts[j].h));
      }
    }
    EXPECT_TRUE(sim.over);
    EXPECT_GT(shown, 100);  // the race did show texts
    EXPECT_EQ(failures, 0);
  }
}

// The world is built a stretch a frame, so no frame pays for the whole route; it is complete
// before the countdown ends, on every route.
TEST_F(RaceFraming, WorldIsBuiltAcrossTheCountdownAndWholeWhenTheRaceStarts) {
  for (int route = 0; route < Route::route_count(); ++route) {
    Race& r = start("local", route, 9);
    const Route& R = r.sim()->route();
    EXPECT_NE(r.world()->house_node(R.houses.front().id), nullptr);
    EXPECT_EQ(r.world()->house_node(R.houses.back().id), nullptr);
    skip_countdown();
    for (const House& h : R.houses) EXPECT_NE(r.world()->house_node(h.id), nullptr);
    for (const Obstacle& o : R.obstacles) EXPECT_NE(r.world()->obstacle_node(o.id), nullptr);
    for (const Goblin& g : R.goblins) EXPECT_NE(r.world()->goblin_node(g.id), nullptr);
    for (const Depot& d : R.depots) EXPECT_NE(r.world()->depot_node(d.id), nullptr);
  }
}

}  // namespace
}  // namespace tavro
