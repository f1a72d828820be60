#pragma once
// The look of the whole front end: the interface colours, the two fonts, the theme, and the
// factories each screen, overlay and the HUD build their widgets with. A kit is made from the
// services a screen is given (its fonts and pictures come from their `Assets`, its click from
// their `Sfx`) and lives as long as the screen; the colours and the factories that need neither
// are class-level. Every factory returns a new widget for the caller to add to a parent.
//
//   auto col = UiKit::vbox(16);
//   col->add_widget(kit().label("ZUZIDA TAVRO", 64, UiKit::YELLOW));
//   auto* go = col->add_widget(kit().button("JOGAR", UiKit::GREEN));
//   go->pressed.connect(tracker(), [this] { pick.emit(MenuChoice::Local); });
//
// Buttons play "click" through the services' sound (none: silent). Without assets the fonts are
// null and the pictures placeholders, which only tests rely on.

#include <memory>
#include <string>
#include <string_view>

#include "engine/color.h"
#include "engine/style_box.h"
#include "engine/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/font_face.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/theme.h"
#include "engine/ui/widget.h"
#include "protocol/role.h"
#include "services/services.h"
#include "ui/stars.h"

namespace tavro {

class Assets;
class Sfx;

class UiKit {
 public:
  using Color = eng::Color;

  static constexpr Color NAVY = Color::rgba8(0x12, 0x20, 0x4a);
  static constexpr Color NAVY2 = Color::rgba8(0x1d, 0x32, 0x70);
  static constexpr Color INK = Color::rgba8(0x0b, 0x13, 0x30);
  static constexpr Color YELLOW = Color::rgba8(0xff, 0xd8, 0x4a);
  static constexpr Color ORANGE = Color::rgba8(0xff, 0x8a, 0x1f);
  static constexpr Color BLUE = Color::rgba8(0x2f, 0x7c, 0xf6);
  static constexpr Color GREEN = Color::rgba8(0x2f, 0xb3, 0x6b);
  static constexpr Color RED = Color::rgba8(0xe8, 0x38, 0x4f);
  static constexpr Color PINK = Color::rgba8(0xff, 0x5f, 0xa2);
  static constexpr Color PURPLE = Color::rgba8(0x8a, 0x4f, 0xff);
  static constexpr Color GOO = Color::rgba8(0x9b, 0xe1, 0x5d);
  static constexpr Color WHITE = eng::colors::WHITE;
  static constexpr Color TRANSPARENT = eng::colors::TRANSPARENT;

  // What a finger and an eye need, in points of the window (CSS pixels on a phone): every
  // control takes presses over TOUCH_POINTS each way at least, no text is drawn smaller than
  // TEXT_POINTS, and reading text (paragraphs, a control's words) not smaller than BODY_POINTS.
  // A slider's knob and a switch are drawn at least GRAB_POINTS and SWITCH_POINTS high. Sizes in
  // units are raised to these on small screens; on a desktop the units' own sizes stand.
  static constexpr float TOUCH_POINTS = 48.0f;
  static constexpr float TEXT_POINTS = 12.0f;
  static constexpr float BODY_POINTS = 14.0f;
  static constexpr float GRAB_POINTS = 28.0f;
  static constexpr float SWITCH_POINTS = 26.0f;

  explicit UiKit(Services services);
  ~UiKit();
  UiKit(const UiKit&) = delete;
  UiKit& operator=(const UiKit&) = delete;

  eng::FontFace title_font() const;
  // The variable body font at `wght` 800.
  eng::FontFace body_font() const;
  // The one theme of this kit (the same object on every call).
  const eng::Theme& theme() const { return *_theme; }
  std::unique_ptr<eng::Theme> make_theme() const;

  static eng::StyleBox box(Color bg, int radius = 18, int border = 0,
                           Color border_col = TRANSPARENT);
  static std::unique_ptr<eng::Panel> panel(Color bg = Color{0.07f, 0.125f, 0.29f, 0.93f},
                                           int radius = 26);
  std::unique_ptr<eng::Label> label(std::string text, int size = 28, Color color = WHITE,
                                    int outline = 8, bool title = true) const;
  std::unique_ptr<eng::Label> text(std::string t, int size = 20,
                                   Color color = Color{1, 1, 1, 0.85f}) const;
  std::unique_ptr<eng::Button> button(std::string t, Color color = YELLOW, int size = 30,
                                      int min_h = 76) const;
  static eng::StyleBox _btn_box(Color color, int depth);
  // A disc of `size` pixels, its rim `rim` pixels wide.
  static eng::TextureRef _circle_tex(int size, Color fill, Color border, float rim = 5.0f);
  // "tavro" or "rerer": the character's picture. A name that is not plain lower-case letters
  // gives the missing-picture placeholder.
  eng::TextureRef portrait(std::string_view who) const;
  // A picture of the race world by its file name under the sprite folder ("house1", "sled"), for
  // menus that show a corner of that world; a name that is not plain gives the placeholder.
  eng::TextureRef world_sprite(std::string_view name) const;
  std::unique_ptr<eng::Panel> portrait_card(std::string_view who, int size = 96,
                                            bool selected = false) const;
  std::unique_ptr<eng::Widget> backdrop(float dim = 0.0f) const;

  struct Margins {
    float l = 0, t = 0, r = 0, b = 0;
  };
  // A phone held sideways (under about 430 points high): a finger needs more than 80 units, and
  // screens lay themselves out to fit their finger-sized controls into the height.
  static bool short_screen(const eng::Widget& node) { return node.points_per_unit() < 0.6f; }

  // The screen's safe-area insets in the widget's own units (0 everywhere without a safe area).
  static Margins safe_margins(const eng::Widget& node);
  // The same from raw figures: window and safe area in pixels, viewport in units.
  static Margins safe_margins(eng::Vec2 window_px, eng::Rect safe_px, eng::Vec2 viewport);

  // The portrait of whoever plays `role` (a key of `portrait_card`), and the role's name as the
  // player reads it.
  static std::string role_who(protocol::Role role);
  static std::string role_name(protocol::Role role);

  static std::unique_ptr<eng::HBox> hbox(int sep = 12);
  static std::unique_ptr<eng::VBox> vbox(int sep = 12);

  // The relative luminance a button's text colour is chosen by.
  static float luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

 private:
  eng::TextureRef _picture(std::string_view rel) const;

  const Assets* _assets;
  eng::App* _app;  // its image queue reads the large pictures on workers
  Sfx* _sfx;
  std::unique_ptr<eng::Theme> _theme;
};

}  // namespace tavro
