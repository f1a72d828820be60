#pragma once
// One procedurally drawn thing of the race world, chosen by `kind`: scenery beside the road
// (pine, mound, lamp, stood on its foot in the depth layer) or a marking on the ice (hole, ramp,
// turbo pad, finish, in the ground layer). Each draws once and is kept, except the turbo pad,
// whose chevrons slide with the application's clock and so redraw every frame. A hole's
// irregular outline comes from a generator seeded by the hole's id: the same on every drawing and
// every device. Every kind has its drawing: a kind added without one does not build.

#include <string_view>
#include <variant>

#include "engine/item.h"
#include "look/pal.h"
#include "rules/route.h"

namespace tavro {

class Decor : public eng::Item {
 public:
  static const eng::Color INK;  // "1b2a44"
  using Data = std::variant<std::monostate, Hole, Ramp, TurboPad, DecorItem>;

  enum class Kind { Pine, Mound, Lamp, Hole, Ramp, Turbo, Finish };
  // "pine", "mound", ...: for people reading a test's or a tool's output.
  static std::string_view kind_name(Kind k);
  // Whether a kind's drawing changes with the clock (it redraws every frame).
  static constexpr bool animated(Kind k) { return k == Kind::Turbo; }

  Decor() = default;
  explicit Decor(Kind k) : kind(k) { _sync_updating(); }

  Kind kind = Kind::Pine;
  float s = 1.0f;
  const ThemePalette* pal = &Pal::THEMES[0];
  Data data;
  const Route* route = nullptr;

  // Call after changing `kind` (the turbo pad starts updating itself).
  void set_kind(Kind k) { kind = k, _sync_updating(), queue_redraw(); }
  // The clock the turbo pad's chevrons follow: the scene's running time unless set (tests).
  void set_clock(double secs) { _clock = secs; }

  void draw_into(eng::Canvas& c) const;
  void update(double dt) override;

 protected:
  void draw(eng::Canvas& c) override { draw_into(c); }

 private:
  void _sync_updating() { set_updating(animated(kind)); }
  double _now() const;
  void _pine(eng::Canvas& c) const;
  void _mound(eng::Canvas& c) const;
  void _lamp(eng::Canvas& c) const;
  void _hole(eng::Canvas& c) const;
  void _ramp(eng::Canvas& c) const;
  void _turbo(eng::Canvas& c) const;
  void _finish(eng::Canvas& c) const;

  double _clock = -1.0;
};

}  // namespace tavro
