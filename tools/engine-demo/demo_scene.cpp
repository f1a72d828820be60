/*
 * Builds one screen that exercises the engine's drawing, text, sprites, particles and tweens, with
 * its sprite painted in code. The constructor loads two fonts into members, sets up a camera, then
 * lets one builder after another hang items in the tree: seven under the camera's world item, the
 * last under the root. Fonts must come first, because the builders hand their bare pointers to
 * text items and draw callbacks. After that, draw callbacks do the painting, while tweens and
 * timers restart themselves from their own final step. The function behind such a loop is owned by
 * its pending callback alone, so dropping the callback ends the loop.
 */
#include "demo_scene.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/camera.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/particles_item.h"
#include "engine/sprite.h"
#include "engine/style_box.h"
#include "engine/system.h"
#include "engine/text_item.h"
#include "engine/tween.h"

namespace demo {

using eng::Canvas;
using eng::Color;
using eng::Item;
using eng::Rect;
using eng::Vec2;

namespace {

// The column pitch of the 4 x 2 grid. Builders place their groups at 12 + column * CELL_W and at y
// 70 or 425, so a change here moves backgrounds and contents together.
constexpr float CELL_W = 375.0f;
const Color INK = Color::hex("1b1530");

// The outline is always opaque INK, whatever the alpha of the text. A zero outline or weight is
// simply passed on as the default; the body-font callers ask for weight 800.
eng::TextStyle style(float size, Color c, float outline = 0, float weight = 0) {
  eng::TextStyle s;
  s.size = size;
  s.weight = weight;
  s.color = {c.r, c.g, c.b, c.a};
  s.outline = outline;
  s.outline_color = {INK.r, INK.g, INK.b, 1};
  return s;
}

// A small snowman drawn into pixels: the sprite of the demo, so no picture file is needed.
eng::TextureRef snowman_texture() {
  const int w = 64, h = 96;
  // Four bytes a pixel, all zero, so whatever no disc covers stays fully transparent.
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
  // Blends one soft-edged disc over what is already in the buffer, so the order of the calls below
  // is the order of the layers.
  auto disc = [&](float cx, float cy, float r, Color c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Distance is measured from the pixel's centre, hence the half added to each index.
        float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        // The edge is a ramp one pixel wide: with r = 25, a distance of 24.5 or less is covered
        // fully, 25 by half, and 25.5 not at all.
        float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f) * c.a;
        // Besides saving work, this keeps `a` above zero, and `mix` divides by it.
        if (cover <= 0) continue;
        std::uint8_t* p = px.data() + (std::size_t(y) * w + std::size_t(x)) * 4;
        // The alpha already there and the alpha after blending. Both are taken before the bytes
        // change, since every channel needs the old value.
        float a0 = p[3] / 255.0f, a = cover + a0 * (1 - cover);
        // Colours are stored unmultiplied, so the weighted sum is divided by the resulting alpha.
        // A channel of 243 at half cover over an opaque 27 gives 121.5 + 13.5 = 135.
        auto mix = [&](std::uint8_t& ch, float v) {
          ch = std::uint8_t(std::lround((v * cover + ch / 255.0f * a0 * (1 - cover)) / a * 255));
        };
        mix(p[0], c.r), mix(p[1], c.g), mix(p[2], c.b);
        p[3] = std::uint8_t(std::lround(a * 255));
      }
  };
  // Each dark disc is 2 pixels larger than the pale one painted over it, which leaves the rim. The
  // body reaches down to y = 95 of 96, so a sprite anchored at its bottom centre stands on its
  // foot.
  disc(32, 70, 25, INK);
  disc(32, 70, 23, Color::hex("f3f8ff"));
  disc(32, 34, 18, INK);
  disc(32, 34, 16, Color::hex("f3f8ff"));
  disc(26, 30, 2.5f, INK);
  disc(38, 30, 2.5f, INK);
  // The nose is eight overlapping discs, shrinking from radius 2.4 to 1.0 as x goes from 40 to
  // 55.4. It points right, which makes mirroring visible.
  for (int i = 0; i < 8; ++i)
    disc(40.0f + i * 2.2f, 37.0f + i * 0.4f, 2.4f - i * 0.2f, Color::hex("f97316"));
  disc(32, 62, 2.5f, INK);
  disc(32, 72, 2.5f, INK);
  return eng::Texture::from_pixels(w, h, std::move(px));
}

// Gives vertex i of ten, 36 degrees apart and starting straight up. Even ones lie at r and odd
// ones at 0.45 r: for r = 58, the inner vertices are 26.1 from the centre.
Vec2 star_point(Vec2 c, float r, int i) {
  float a = -eng::PI / 2 + float(i) * eng::PI / 5;
  return c + Vec2::from_angle(a) * (i % 2 ? r * 0.45f : r);
}

// A five-pointed star on a dark star pushed 3 units out along every vertex ray.
void star(Canvas& c, Vec2 at, float r, Color fill) {
  Vec2 outline[10], body[10];
  for (int i = 0; i < 10; ++i) {
    body[i] = star_point(at, r, i);
    outline[i] = body[i] + (body[i] - at).normalized() * 3.0f;
  }
  c.polygon(outline, INK);
  c.polygon(body, fill);
}

}  // namespace

// A font that fails to load is reported and the scene is built all the same, so code that
// dereferences a font has to test it first.
DemoScene::DemoScene(eng::App& app, const std::string& assets) : _app(app) {
  auto t = eng::Font::load(assets + "/fonts/LilitaOne.ttf");
  auto b = eng::Font::load(assets + "/fonts/Nunito.ttf");
  if (!t) std::fprintf(stderr, "engine-demo: %s\n", t.error.c_str());
  if (!b) std::fprintf(stderr, "engine-demo: %s\n", b.error.c_str());
  _title = std::move(t.font);
  _body = std::move(b.font);

  eng::Scene& scene = app.scene();
  scene.set_clear_color(Color::hex("d6e5f7"));
  Item& root = scene.root();
  Item* world = root.add();
  auto* cam = world->add<eng::Camera>();
  // At 0.85 a 1280 x 720 canvas spans about 1506 x 847 world units; half of that is the position
  // set below, so the two must change together.
  cam->set_zoom(0.85f);
  // The camera's position is the centre of the view: show world x 0..1506, y 0..847.
  cam->set_position({753, 423});
  cam->make_current();

  _build_shapes(*world);
  _build_sprites(*world);
  _build_ysort(*world);
  _build_glows(*world);
  _build_particles(*world);
  _build_tween(*world);
  // The HUD hangs from the root, beside the world item and not within it.
  _build_hud(root);
}

DemoScene::~DemoScene() = default;

// Cell backgrounds and captions, then polygons, strokes, text and style boxes on the top row.
void DemoScene::_build_shapes(Item& world) {
  Item* cells = world.add();
  // Keeps the backgrounds behind the captions and the groups that share their cells.
  cells->set_z(-10);
  eng::Font* title = _title.get();
  cells->set_draw([](Canvas& c) {
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 4; ++col) {
        // Each cell is 351 wide, leaving 24 between columns. The rows cover y 70 to 405 and 425 to
        // 760.
        Rect r{12 + col * CELL_W, 70 + row * 355.0f, CELL_W - 24, 335};
        eng::StyleBox box(Color{1, 1, 1, 0.55f}, 22);
        box.set_border(2, Color{1, 1, 1, 0.9f});
        c.style_box(r, box);
      }
  });
  const char* captions[8] = {"polígonos", "arcos e linhas", "texto",   "caixas de estilo",
                             "sprites",   "ordem por y",    "brilhos", "partículas"};
  // Captions run row by row: i = 5 is column 1 of row 1, at (403, 435). The row relies on integer
  // division.
  for (int i = 0; i < 8; ++i) {
    auto* cap = world.add<eng::TextItem>(title, captions[i], style(26, Color::hex("1d3270")));
    cap->set_position({28 + (i % 4) * CELL_W, 80 + (i / 4) * 355.0f});
  }

  // Polygons: a concave star with its dark backing, a notched shape, colour per vertex, an ellipse.
  Item* polys = world.add();
  // With the item at its cell's corner, the callback can draw in coordinates local to the cell.
  polys->set_position({12, 70});
  polys->set_draw([](Canvas& c) {
    star(c, {95, 150}, 58, Color::hex("ffd84a"));
    Vec2 notch[] = {{200, 100}, {330, 100}, {330, 210}, {265, 150}, {200, 210}};
    c.polygon(notch, Color::hex("e8384f"));
    Vec2 hex[6];
    Color cols[6] = {Color::hex("e8384f"), Color::hex("f97316"), Color::hex("ffd84a"),
                     Color::hex("2fb36b"), Color::hex("3b82f6"), Color::hex("a855f7")};
    for (int i = 0; i < 6; ++i) hex[i] = Vec2{95, 265} + Vec2::from_angle(i * eng::TAU / 6) * 52;
    c.polygon(hex, cols);
    // The circles are drawn about the origin and placed by the transform: radius 62 becomes a
    // half-height of 27.9, then the whole is turned by 0.3 radians.
    c.set_transform({265, 270}, 0.3f, {1, 0.45f});
    c.circle({0, 0}, 62, Color::hex("2fb36b"));
    c.circle({0, 0}, 40, Color::hex("9fd8f5"));
    c.reset_transform();
  });

  // Strokes: rings under a squash transform, an open arc, a zigzag with mitred joins, a rectangle.
  Item* strokes = world.add();
  strokes->set_position({12 + CELL_W, 70});
  strokes->set_draw([](Canvas& c) {
    c.set_transform({95, 150}, 0.0f, {1, 0.62f});
    // The same ring twice, width 7 under width 4, so 1.5 units of the dark one show on each side
    // before the squash.
    c.arc({0, 0}, 60, 0, eng::TAU, 32, Color{0.1f, 0.1f, 0.2f, 0.5f}, 7);
    c.arc({0, 0}, 60, 0, eng::TAU, 32, Color::hex("4ade80"), 4);
    // Without this the strokes below would be squashed and shifted too.
    c.reset_transform();
    // With y pointing down, PI to TAU is the upper half: from (210, 160) over the top to (320,
    // 160).
    c.arc({265, 160}, 55, eng::PI, eng::TAU, 12, Color::hex("3b82f6"), 12);
    Vec2 zig[] = {{30, 300}, {80, 235}, {130, 300}, {180, 235}, {230, 300}, {280, 235}, {330, 300}};
    c.polyline(zig, Color::hex("a855f7"), 10);
    c.rect_outline({40, 215, 90, 40}, Color::hex("e8384f"), 4);
    c.line({250, 210}, {330, 250}, INK, 2);
    c.line({250, 250}, {330, 210}, INK, 2);
  });

  // Text: title font with an outline, body font at weight 800 with outline and soft shadow.
  auto* t1 =
      world.add<eng::TextItem>(_title.get(), "Feliz Natal!", style(54, Color::hex("ffd84a"), 8));
  t1->set_position({12 + 2 * CELL_W + 34, 140});
  eng::TextStyle bs = style(30, eng::colors::WHITE, 5, 800);
  bs.shadow_color = {0, 0, 0, 0.45f};
  bs.shadow_dy = 4;
  bs.shadow_softness = 3;
  auto* t2 = world.add<eng::TextItem>(_body.get(), "Ação: pães, maçãs\ne órfãos às três!", bs);
  t2->set_position({12 + 2 * CELL_W + 34, 225});
  auto* t3 = world.add<eng::TextItem>(_body.get(), "Nunito 800 sem contorno",
                                      style(22, Color::hex("1d3270"), 0, 800));
  t3->set_position({12 + 2 * CELL_W + 34, 335});

  // Style boxes: a panel with a drop shadow, a button with its thick lower edge, a ringed entry.
  Item* boxes = world.add();
  boxes->set_position({12 + 3 * CELL_W, 70});
  eng::Font* body = _body.get();
  // The callback keeps `this` and a bare font pointer, so the scene object must outlive any
  // drawing of this item.
  boxes->set_draw([this, body](Canvas& c) {
    eng::StyleBox panel(Color{0.07f, 0.125f, 0.29f, 0.93f}, 26);
    panel.set_border(3, Color{1, 1, 1, 0.12f}).set_shadow(Color{0, 0, 0, 0.35f}, 12, {0, 6});
    c.style_box({30, 60, 290, 120}, panel);
    eng::StyleBox button(Color::hex("ffd84a"), 20);
    button.border = {0, 0, 0, 8};
    button.border_color = Color::hex("ffd84a").darkened(0.35f);
    c.style_box({55, 80, 240, 76}, button);
    // The font may have failed to load; the button is then drawn without its label.
    if (body) {
      eng::TextStyle s = style(30, Color::hex("0b1330"), 0, 800);
      c.text(_app.scene().text_atlas(), *body, "JOGAR", {125, 96}, s);
    }
    eng::StyleBox entry(Color{1, 1, 1, 0.96f}, 16);
    entry.set_border(3, Color::hex("1d3270"));
    c.style_box({30, 215, 290, 56}, entry);
    // Starts as a copy of the entry, so only the border differs: thin on three sides and 6 on the
    // last.
    eng::StyleBox focus = entry;
    focus.border_color = Color::hex("ffd84a");
    focus.border = {1, 1, 1, 6};
    c.style_box({30, 285, 140, 36}, focus);
    eng::StyleBox pill(Color::hex("e8384f").alpha_mul(0.85f), 18);
    c.style_box({185, 285, 135, 36}, pill);
  });
}

// Sprites: anchored at the foot, tinted, mirrored; a gradient texture; a missing picture.
void DemoScene::_build_sprites(Item& world) {
  auto snow = snowman_texture();
  const float x0 = 12, y0 = 425;
  Color tints[3] = {eng::colors::WHITE, Color{1.0f, 0.9f, 0.92f}, Color{0.66f, 0.7f, 0.95f}};
  for (int i = 0; i < 3; ++i) {
    auto* s = world.add<eng::Sprite>(snow, eng::Sprite::Anchor::BottomCenter);
    // All three share one ground line at y 600, so the growing scales of 1, 1.15 and 1.3 extend
    // them upwards.
    s->set_position({x0 + 60 + i * 95.0f, y0 + 175});
    s->set_scale(1.0f + 0.15f * i);
    s->set_tint(tints[i]);
    s->set_flip_h(i == 1);
  }
  auto grad = eng::Texture::gradient(64, 8, Color::hex("ff5fa2"), Color::hex("2f7cf6"));
  Item* g = world.add();
  g->set_position({x0, y0});
  g->set_draw([grad](Canvas& c) {
    c.texture_rect(grad, {30, 205, 200, 40});
    c.rect({30, 255, 200, 40}, Color::hex("0b1330"), Color::hex("0b1330"),
           Color::hex("0b1330").with_alpha(0), Color::hex("0b1330").with_alpha(0));
  });
  auto* missing = world.add<eng::Sprite>(eng::load_image("assets/sprites/nao-existe.png"),
                                         eng::Sprite::Anchor::TopLeft);
  missing->set_position({x0 + 255, y0 + 215});
  missing->set_scale(1.2f);
}

// A y-sorted group: snowmen and pines that wander up and down and overtake each other in depth.
void DemoScene::_build_ysort(Item& world) {
  Item* group = world.add();
  group->set_position({12 + CELL_W, 425});
  group->set_y_sort(true);
  auto snow = snowman_texture();
  for (int i = 0; i < 6; ++i) {
    Item* it;
    if (i % 2 == 0) {
      it = group->add<eng::Sprite>(snow, eng::Sprite::Anchor::BottomCenter);
    } else {
      it = group->add();
      Color green = Color::hex("2fb36b").darkened(0.1f * i);
      // The pine is drawn upwards from y = 0, so its origin is its foot, like that of the
      // bottom-anchored snowmen. The y-sort then compares the points where things touch the
      // ground.
      it->set_draw([green](Canvas& c) {
        c.rect({-6, -18, 12, 18}, Color::hex("7c4a1e"));
        Vec2 tri[] = {{0, -110}, {38, -14}, {-38, -14}};
        c.polygon(tri, green);
        Vec2 cap[] = {{0, -110}, {16, -70}, {-16, -70}};
        c.polygon(cap, Color::hex("f3f8ff"));
      });
    }
    // Steps of 42 are narrower than either figure, so neighbours overlap and their depth order
    // shows.
    it->set_position({70 + i * 42.0f, 240 + 50 * std::sin(i * 2.1f)});
    // Up and down forever: each leg reads its start where the last one ended.
    auto wander = std::make_shared<std::function<void(Item*, int)>>();
    // From 1.1 to 2.25 seconds a leg: unequal periods keep the figures drifting out of step.
    const double secs = 1.1 + 0.23 * i;
    // The function holds itself weakly; the pending tween holds it, so it ends with the tween.
    *wander = [self = std::weak_ptr(wander), secs](Item* item, int leg) {
      // Odd legs go up to 190 and even ones down to 300. The first leg is numbered i, so
      // neighbours set out in opposite directions.
      float y = leg % 2 ? 190.0f : 300.0f;
      item->tween()
          .move_y_to(*item, y, secs)
          .ease(eng::Trans::Quad, eng::Ease::InOut)
          .on_finished([w = self.lock(), item, leg] { (*w)(item, leg + 1); });
    };
    (*wander)(it, i);
  }
}

// Additive glows: radial gradient sprites that add light where they overlap.
void DemoScene::_build_glows(Item& world) {
  Item* night = world.add();
  night->set_position({12 + 2 * CELL_W, 425});
  // The glows stay inside the night sky: the clip cuts what spills over its edges.
  night->set_clip(Rect{20, 50, 311, 270});
  night->set_draw([](Canvas& c) {
    eng::StyleBox sky(Color::hex("27427a"), 16);
    c.style_box({20, 50, 311, 270}, sky);
    for (int i = 0; i < 4; ++i) c.rect({70 + i * 72.0f, 200, 10, 110}, Color::hex("1b2a44"));
  });
  auto glow = eng::Texture::radial(128, Color{1, 1, 1, 1}, Color{1, 1, 1, 0});
  Color cols[4] = {{1.0f, 0.75f, 0.4f, 0.8f},
                   {1.0f, 0.4f, 0.3f, 0.8f},
                   {0.4f, 0.7f, 1.0f, 0.8f},
                   {0.6f, 1.0f, 0.5f, 0.8f}};
  for (int i = 0; i < 4; ++i) {
    auto* g = night->add<eng::Sprite>(glow);
    // Centred over the posts drawn above, whose middles are also at 75 + i * 72, and 5 units above
    // their tops.
    g->set_position({75 + i * 72.0f, 195});
    g->set_scale(1.3f);
    g->set_modulate(cols[i]);
    g->set_blend(eng::Blend::Add);
    g->set_z(5, false);
  }
}

// Particles: a fountain with a colour ramp over life, and bursts that free themselves.
void DemoScene::_build_particles(Item& world) {
  Item* cell = world.add();
  cell->set_position({12 + 3 * CELL_W, 425});
  eng::EmitterConfig fountain;
  fountain.amount = 120;
  fountain.lifetime = 1.5;
  fountain.prerun = 1.5;
  fountain.dir_x = 0.25f;
  fountain.dir_y = -1;
  fountain.spread_deg = 12;
  // Gravity of 420 turns a particle shot straight up at 300 to 360 after about 107 to 154 units,
  // well within its 1.5 seconds, so it rises and falls back inside the cell.
  fountain.speed_min = 300;
  fountain.speed_max = 360;
  fountain.gravity_y = 420;
  fountain.size_min = 4;
  fountain.size_max = 9;
  fountain.spin_min_deg = -300;
  fountain.spin_max_deg = 300;
  fountain.area_half_w = 10;
  fountain.ramp = eng::ColorRamp({{0.0f, {1.0f, 0.55f, 0.15f, 0.95f}},
                                  {0.25f, {0.35f, 0.6f, 1.0f, 0.85f}},
                                  {1.0f, {0.5f, 0.5f, 0.55f, 0.0f}}});
  auto* f = cell->add<eng::ParticlesItem>(fountain, 7);
  f->set_position({70, 320});

  eng::EmitterConfig burst;
  burst.amount = 34;
  burst.lifetime = 0.9;
  burst.explosiveness = 0.95f;
  burst.one_shot = true;
  burst.local_coords = false;
  burst.dir_x = 0;
  burst.dir_y = -1;
  burst.spread_deg = 180;
  burst.speed_min = 128;
  burst.speed_max = 320;
  burst.gravity_y = 300;
  burst.size_min = 3.5f;
  burst.size_max = 7;
  burst.spin_min_deg = -400;
  burst.spin_max_deg = 400;
  burst.ramp = eng::ColorRamp::even({{1.0f, 0.85f, 0.29f, 1},
                                     {0.91f, 0.22f, 0.31f, 1},
                                     {0.18f, 0.7f, 0.42f, 1},
                                     {0.23f, 0.51f, 0.96f, 1},
                                     {1, 1, 1, 1}});
  burst.ramp_mode = eng::RampMode::RANDOM_PICK;
  auto boom = std::make_shared<std::function<void(int)>>();
  *boom = [cell, burst, self = std::weak_ptr(boom)](int n) {
    auto* b = cell->add<eng::ParticlesItem>(burst, std::uint64_t(100 + n));
    b->set_position({250, 190});
    // A new item is added every 0.8 seconds, so without this the cell would gather spent bursts
    // for as long as the tool runs.
    b->set_free_when_done(true);
    // The lock succeeds because the running callback still owns the function; the new timer then
    // takes over that ownership.
    cell->after(0.8, [w = self.lock(), n] { (*w)(n + 1); });
  };
  // This capture is the sole owner once the builder returns. A weak pointer here would leave
  // nothing to call after 1.2 seconds.
  cell->after(1.2, [boom] { (*boom)(0); });
}

// A gift that hops and squashes with back and elastic easing, chained with a sequence.
void DemoScene::_build_tween(Item& world) {
  Item* gift = world.add();
  gift->set_position({12 + 3 * CELL_W + 250, 425 + 300});
  // Drawn upwards from the origin, so scaling squashes the gift against the ground and its foot
  // stays put.
  gift->set_draw([](Canvas& c) {
    c.rect({-13, -22, 26, 22}, INK);
    c.rect({-11, -20, 22, 18}, Color::hex("3b82f6"));
    c.rect({-3, -20, 6, 18}, Color::hex("ffd84a"));
    c.circle({-5, -24}, 5, INK);
    c.circle({5, -24}, 5, INK);
    c.circle({-5, -24}, 3.5f, Color::hex("ffd84a"));
    c.circle({5, -24}, 3.5f, Color::hex("ffd84a"));
  });
  // The hop's last scaling ends on this same 1.6; with different values the gift would change size
  // after its first round.
  gift->set_scale(1.6f);
  auto hop = std::make_shared<std::function<void()>>();
  *hop = [gift, self = std::weak_ptr(hop)] {
    // Read anew each round. The second move ends exactly on `base`, so the hops do not drift.
    Vec2 base = gift->position();
    gift->tween()
        .move_to(*gift, base + Vec2{0, -70}, 0.35)
        .ease(eng::Trans::Quad, eng::Ease::Out)
        .move_to(*gift, base, 0.45)
        .ease(eng::Trans::Bounce, eng::Ease::Out)
        .scale_to(*gift, {1.9f, 1.3f}, 0.08)
        .scale_to(*gift, {1.6f, 1.6f}, 0.4)
        .ease(eng::Trans::Elastic, eng::Ease::Out)
        .wait(0.2)
        .call([w = self.lock()] { (*w)(); });
  };
  (*hop)();
}

// The screen-fixed layer: a title bar and a strip of dots eased by each curve, back and forth.
void DemoScene::_build_hud(Item& root) {
  auto* hud = root.add<eng::Layer>(5);
  Item* bar = hud->add();
  bar->set_draw([this](Canvas& c) {
    // Asked for at every draw, so the bars follow a resized canvas; the title and the dot tracks
    // below are laid out once, from the size at construction.
    Vec2 v = _app.canvas_size();
    c.rect({0, 0, v.x, 52}, Color{0.05f, 0.09f, 0.25f, 0.85f}, Color{0.05f, 0.09f, 0.25f, 0.85f},
           Color{0.05f, 0.09f, 0.25f, 0.0f}, Color{0.05f, 0.09f, 0.25f, 0.0f});
    c.rect({0, v.y - 64, v.x, 64}, Color{0.05f, 0.09f, 0.25f, 0.85f});
  });
  std::string head = "engine-demo " + eng::version() + " · " + _app.renderer_name() + " · tela " +
                     std::to_string(int(_app.canvas_size().x)) + "x720";
  auto* t = hud->add<eng::TextItem>(_title.get(), head, style(30, eng::colors::WHITE, 6));
  t->set_position({20, 8});

  const char* names[5] = {"linear", "back", "elastic", "quad", "bounce"};
  const eng::Trans trans[5] = {eng::Trans::Linear, eng::Trans::Back, eng::Trans::Elastic,
                               eng::Trans::Quad, eng::Trans::Bounce};
  const float w = _app.canvas_size().x / 5.0f;
  const float y = _app.canvas_size().y - 32;
  for (int i = 0; i < 5; ++i) {
    // On a canvas 1280 wide each strip is 256: the first track runs from 135 to 221 and the second
    // from 391 to 477, with the label to the left.
    float x0 = i * w + 135, x1 = (i + 1) * w - 35;  // room for the overshoot of back and elastic
    Item* track = hud->add();
    track->set_draw([x0, x1, y](Canvas& c) { c.line({x0, y}, {x1, y}, Color{1, 1, 1, 0.35f}, 4); });
    auto* label =
        hud->add<eng::TextItem>(_body.get(), names[i], style(20, eng::colors::WHITE, 0, 800));
    label->set_position({i * w + 18, y - 14});
    Item* dot = hud->add();
    // The dot is drawn about its own origin because the tween moves the item, while the track is
    // drawn directly in the layer's coordinates.
    dot->set_draw([](Canvas& c) {
      c.circle({0, 0}, 11, INK);
      c.circle({0, 0}, 8, Color::hex("ffd84a"));
    });
    // Starts at the near end, matching the first swing, which goes out to x1; each later swing
    // flips the direction.
    dot->set_position({x0, y});
    auto swing = std::make_shared<std::function<void(bool)>>();
    eng::Trans tr = trans[i];
    *swing = [dot, x0, x1, tr, self = std::weak_ptr(swing)](bool out) {
      dot->tween()
          .move_x_to(*dot, out ? x1 : x0, 1.2)
          .ease(tr, eng::Ease::Out)
          .wait(0.3)
          .call([w = self.lock(), out] { (*w)(!out); });
    };
    (*swing)(true);
  }
}

}  // namespace demo
