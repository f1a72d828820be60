#pragma once
// The look of the whole front end, decided once: the interface colours, the two fonts, the one
// theme every screen shares, and the factories each screen, overlay and the HUD build their
// widgets with. Nothing here keeps per-screen state; the title font, the body font and the theme
// are made on first use and kept for the run, and every other factory returns a new widget for
// the caller to add to a parent.
//
//   auto col = UiKit::vbox(16);
//   col->add_widget(UiKit::label("ZUZIDA TAVRO", 64, UiKit::YELLOW));
//   auto* go = col->add_widget(UiKit::button("JOGAR", UiKit::GREEN));
//   go->pressed.connect(tracker(), [this] { pick.emit("local"); });
//
// Buttons play "click" through the sound service linked with `set_sfx` (none linked: silent).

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
#include "ui/stars.h"

namespace tavro {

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

  // Where "fonts/..." and "ui/..." are looked up (default: ./assets when it holds the fonts,
  // else the source tree's). Set before the first font or picture is asked for.
  static void set_asset_dir(std::string dir);
  static std::string asset_path(std::string_view rel);
  // The sound service buttons click through; null silences them.
  static void set_sfx(Sfx* sfx);

  static eng::FontFace title_font();
  // The variable body font at `wght` 800.
  static eng::FontFace body_font();
  static const eng::Theme& theme();
  static std::unique_ptr<eng::Theme> make_theme();

  static eng::StyleBox box(Color bg, int radius = 18, int border = 0,
                           Color border_col = TRANSPARENT);
  static std::unique_ptr<eng::Panel> panel(Color bg = Color{0.07f, 0.125f, 0.29f, 0.93f},
                                           int radius = 26);
  static std::unique_ptr<eng::Label> label(std::string text, int size = 28, Color color = WHITE,
                                           int outline = 8, bool title = true);
  static std::unique_ptr<eng::Label> text(std::string t, int size = 20,
                                          Color color = Color{1, 1, 1, 0.85f});
  static std::unique_ptr<eng::Button> button(std::string t, Color color = YELLOW, int size = 30,
                                             int min_h = 76);
  static eng::StyleBox _btn_box(Color color, int depth);
  static eng::TextureRef _circle_tex(int size, Color fill, Color border);
  // "tavro" or "rerer": the character's picture. A name that is not plain lower-case letters
  // gives the missing-picture placeholder.
  static eng::TextureRef portrait(std::string_view who);
  static std::unique_ptr<eng::Panel> portrait_card(std::string_view who, int size = 96,
                                                   bool selected = false);
  static std::unique_ptr<eng::Widget> backdrop(float dim = 0.0f);

  struct Margins {
    float l = 0, t = 0, r = 0, b = 0;
  };
  // The screen's safe-area insets in the widget's own units (0 everywhere without a safe area).
  static Margins safe_margins(const eng::Widget& node);
  // The same from raw figures: window and safe area in pixels, viewport in units.
  static Margins safe_margins(eng::Vec2 window_px, eng::Rect safe_px, eng::Vec2 viewport);

  static std::string role_who(std::string_view role);
  static std::string role_name(std::string_view role);

  static std::unique_ptr<eng::HBox> hbox(int sep = 12);
  static std::unique_ptr<eng::VBox> vbox(int sep = 12);

  // The relative luminance a button's text colour is chosen by.
  static float luminance(const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }
};

}  // namespace tavro
