#pragma once
// The race world on screen. The race makes one per race, calls `setup` with its simulation, which
// builds every visual item of the route (terrain, markings, scenery, houses, obstacles, goblins,
// depots and the sled: near the start at once, the rest a stretch a frame), then `update_view`
// once a frame and `on_event` for
// every event the simulation reports. Four layers stack the world: the ground (terrain and ice
// markings), the overlay (shadows and snowball warnings, redrawn every frame), the depth layer
// (everything that stands, ordered by its foot's y) and the air (chimney markers, the aim guide,
// gifts and snowballs in flight, stun stars, redrawn every frame). The camera follows the sled
// with a lead that grows with its speed and a smoothed height, and shakes on hard hits.
//
// Events turn into short-lived effects on top: rising pop-up texts, particle bursts, gifts
// tumbling off the sled, and animations of the sprites concerned (a house squashed by its
// delivery, a snowman rocking when its hat flies, a penguin flung away). Sounds and messages for
// the same events belong to the race.
//
// The view only reads the simulation: it works the same on the device that runs the race and on
// the mirroring online device.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/color.h"
#include "engine/item.h"
#include "engine/sprite.h"
#include "game/fx_random.h"
#include "game/particle_item.h"
#include "look/pal.h"
#include "rules/race_sim.h"
#include "rules/sim_event.h"

namespace tavro {

class Assets;
class WorldSprites;
class PopupText;

class WorldView : public eng::Item {
 public:
  static constexpr double CHUNK = 600.0;
  static constexpr float ZOOM = 0.85f;
  static constexpr float ZOOM_MIN = 0.6f;
  // Around a chimney, in world units: its target ring (half width, half height), and the whole
  // marker with the pointer or star above it (up, down).
  static constexpr float RING_HALF_W = 36.0f;
  static constexpr float RING_HALF_H = 23.0f;
  static constexpr float MARK_UP = 80.0f;
  static constexpr float MARK_DOWN = 26.0f;
  static constexpr float SLED_SCALE = 0.64f;
  static constexpr int GLOW_Z = 5;

  // Sprites and the pop-up font come from `assets`; none: placeholders and no text (tests). The
  // sprites are taken from `sprites` when it read them ahead from the same folder. `fx_seed` seeds
  // the decoration's chance (`fx`): the same seed, the same smoke, confetti and shake.
  explicit WorldView(const Assets* assets = nullptr, std::uint64_t fx_seed = 1,
                     WorldSprites* sprites = nullptr);

  // The scale of each object image, by its key.
  static constexpr std::array<std::pair<std::string_view, float>, 7> OBJ_SCALE = {{
      {"rock", 0.62f},
      {"snowman", 0.66f},
      {"log", 0.72f},
      {"penguin", 0.62f},
      {"goblin", 0.7f},
      {"depot", 0.72f},
      {"tree", 0.62f},
  }};
  // The sprite images, by key: the file under the sprite folder.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> TEX = {{
      {"sled", "sled.png"},
      {"house1", "house1.png"},
      {"house2", "house2.png"},
      {"house3", "house3.png"},
      {"house4", "house4.png"},
      {"tree", "tree1.png"},
      {"snowman", "snowman.png"},
      {"rock", "rock.png"},
      {"penguin", "penguin.png"},
      {"log", "log.png"},
      {"goblin", "goblin.png"},
      {"depot", "depot.png"},
  }};

  // OBJ_SCALE of a key; 1 for any other.
  static float obj_scale(std::string_view key);
  // The sprite image of a key of the sprite table; the placeholder for any other key.
  const eng::TextureRef& tex(std::string_view key) const;
  // The chance of the decoration: particle seeds, effects' scatter, the camera's shake (the race
  // seeds its falling snow from it too).
  FxRandom& fx() { return _fx; }
  // The colour of a chimney marker of house h at race time t (yellow; a smoke house red while
  // smoking, amber in the last half second before its smoke returns, green otherwise).
  static eng::Color marker_color(const House& h, double t);

  // Builds the sled and the route's scene near the start, and places the camera; once (later
  // calls do nothing). The rest of the route is built a stretch a frame by `update_view` (the
  // countdown's frames are enough for the longest route), so no single frame builds it all. The
  // simulation must outlive the view. Add the view to the scene first, so the screen's background
  // takes the theme's snow colour.
  void setup(const RaceSim& s);
  static constexpr double BUILD_STRETCH = 3000.0;
  // Builds the next stretch; false once the whole route is built.
  bool build_more();
  // Builds whatever is left (tools and tests that look far ahead at once).
  void build_all();
  // Once a frame, also during the countdown: the race time and the sled's ground position,
  // velocity and heading (the mirroring device passes its interpolated sled).
  void update_view(double dt, double t, Vec2 spos, Vec2 svel, double srot);
  // The parts of the view (in view units) the interface covers: the HUD's numbers, bar and chips.
  // The camera keeps the targets out of the bands they take at the top and bottom.
  void set_covered(std::vector<eng::Rect> rects) { _covered = std::move(rects); }
  const std::vector<eng::Rect>& covered() const { return _covered; }
  // The bands of the view the covered rectangles take: down from the top, up from the bottom.
  static std::pair<float, float> covered_bands(const std::vector<eng::Rect>& rects, eng::Vec2 view);
  // The camera's zoom now (ZOOM unless targets need more room), and how far the framing has
  // moved it from where it would follow the sled (world units).
  float zoom() const { return _zoom; }
  eng::Vec2 frame_offset() const { return {float(_frame_dx), float(_frame_dy)}; }
  // A world point in view units, as the camera shows it now.
  eng::Vec2 to_view(Vec2 world) const;
  // The box of a chimney's target ring, in world units.
  static eng::Rect ring_box(Vec2 chim) {
    return {float(chim.x) - RING_HALF_W, float(chim.y) - RING_HALF_H, 2 * RING_HALF_W,
            2 * RING_HALF_H};
  }
  // Raises the camera shake to k (0..1) if it is weaker; it wears off at 2.5 per second.
  void shake(double k) { _shake = std::max(_shake, k); }

  // Houses counted on this device ahead of the device that runs the race (an online deliverer's
  // gift that landed on a free chimney), by house id, with the gift's id for its colour: drawn
  // as pending until a verdict takes them out. One taken out and not delivered lost its gift,
  // which goes up in a puff of snow.
  void set_pending(std::map<int, int> houses);
  const std::map<int, int>& pending() const { return _pending; }

  // The visual effects of one simulation event, in the order they were emitted.
  void on_event(const SimEvent& e);
  // Effects started in one frame, and alive at once: past either, an event still changes the
  // world but leaves no further text, burst or lost gift, however many the partner sends.
  static constexpr int FX_PER_FRAME = 24;
  static constexpr int FX_ALIVE = 160;
  int effects_alive() const { return _fx_alive; }

  // A rising text at a world point, and a one-shot burst of particles; both remove themselves.
  // Null, and nothing shown, when the effect caps are reached.
  eng::Item* popup(const std::string& text, Vec2 at, const eng::Color& col = eng::colors::WHITE,
                   float size = 34);
  // Where the rising texts are now, in view units (their text's box, scaled as drawn).
  std::vector<eng::Rect> popup_rects() const;
  eng::Item* burst(Vec2 at, const std::vector<eng::Color>& colors, int n = 26, double speed = 260.0,
                   double grav = 300.0, double size = 7.0);

  const RaceSim* sim = nullptr;
  const Route* route = nullptr;
  const ThemePalette* pal = &Pal::THEMES[0];
  eng::Camera* cam = nullptr;
  eng::Item* ground = nullptr;
  eng::Item* overlay = nullptr;
  eng::Item* sorted = nullptr;
  eng::Item* air = nullptr;
  eng::Item* sled = nullptr;
  eng::Sprite* sled_spr = nullptr;
  ParticleItem* spray = nullptr;
  bool aim_on = false;
  Vec2 aim_from;
  Vec2 aim_to;
  bool aim_ok = true;
  double view_t = 0.0;
  // What the aim guide's ring is over: a chimney still waiting, one that will be smoking when a
  // gift thrown now lands there, or neither.
  enum class AimOver { Nothing, FreeChimney, Smoking };
  AimOver aim_over() const;

  // --- read-outs for the race, the HUD and tests --------------------------------------------
  struct HouseNode {
    eng::Sprite* node = nullptr;
    ParticleItem* smoke = nullptr;
  };
  const HouseNode* house_node(int id) const;
  eng::Sprite* obstacle_node(int id) const;
  eng::Sprite* goblin_node(int id) const;
  eng::Sprite* depot_node(int id) const;
  double shake_strength() const { return _shake; }
  double lead() const { return _lead; }
  // The houses whose chimney markers the last air redraw drew, in route order.
  const std::vector<int>& marked_houses() const { return _marked; }
  // The houses the last air redraw drew as pending, in route order.
  const std::vector<int>& pending_drawn() const { return _pending_drawn; }
  // The x range in which chimney markers are drawn.
  std::pair<double, double> visible_x() const { return _visible_x(); }
  // Glows made at setup (none by day).
  int glow_count() const { return _glows; }

 private:
  eng::Sprite* _spr(std::string_view key, float k, Vec2 pos);
  eng::Sprite* _glow(eng::Item& parent, eng::Vec2 at, float size, const eng::Color& col);
  void _build_to(double x);
  void _build_sled();
  std::pair<double, double> _visible_x() const;
  void _frame_targets(double dt, Vec2 spos, double z);
  // The world rectangle clear of the covered bands, at zoom z around the camera point (cx, cy).
  eng::Rect _clear_world(double cx, double cy, double z) const;
  eng::Vec2 _view_size() const;
  void _draw_overlay(eng::Canvas& c);
  void _draw_air(eng::Canvas& c);
  void _draw_pending(eng::Canvas& c, const House& h, int gift);
  void _lost_gift(Vec2 at);
  // Counts one more effect when the caps allow it.
  bool _fx_take();
  void _fx_done() { _fx_alive -= 1; }
  void _squash(int house);
  void _wobble(int snowman);
  void _fling(int penguin);
  Vec2 _sled_pos() const;
  // Moves the rising texts along their way up the view, whatever the camera did.
  void _place_popups(double dt);

  const Assets* _assets;
  FxRandom _fx;
  std::map<std::string_view, eng::TextureRef> _tex;
  std::map<int, HouseNode> _houses;
  std::map<int, eng::Sprite*> _obst;
  std::map<int, eng::Sprite*> _goblins;
  std::vector<std::pair<const Goblin*, eng::Sprite*>> _goblin_nodes;
  eng::Item* _terrain = nullptr;
  eng::Item* _marks = nullptr;
  double _built_to = -1e300;
  std::map<int, eng::Sprite*> _depots;
  std::vector<const House*> _smoke_houses;
  std::vector<const Obstacle*> _penguins;
  std::vector<int> _flung;
  std::vector<int> _marked;
  std::vector<eng::Rect> _covered;
  float _zoom = ZOOM;
  // How far the framing has moved the camera from where it follows the sled.
  double _frame_dx = 0.0;
  double _frame_dy = 0.0;
  std::vector<int> _pending_drawn;
  std::map<int, int> _pending;
  double _shake = 0.0;
  double _cam_y = 0.0;
  double _lead = 330.0;
  double _spin = 0.0;
  double _blink = 0.0;
  int _glows = 0;
  int _fx_frame = 0;
  int _fx_alive = 0;
  // A rising text stands still on the screen, not in the world: the camera's pans and zooms
  // would carry it into the top band or out of the view. `from` is where it starts, in view
  // units; it rises RISE units in its first second.
  struct Popup {
    PopupText* item = nullptr;
    eng::Vec2 from;
    float size = 0.0f;
    double age = 0.0;
  };
  std::vector<Popup> _popups;
  eng::Rect _popup_rect(const Popup& p, double age) const;
};

}  // namespace tavro
