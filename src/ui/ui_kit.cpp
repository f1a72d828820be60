#include "ui/ui_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/app.h"
#include "engine/canvas.h"
#include "engine/image.h"
#include "engine/scene.h"
#include "engine/ui/gui.h"
#include "engine/ui/picture.h"
#include "services/assets.h"
#include "services/sfx.h"

namespace tavro {

namespace {
using eng::Color;

// The backdrop's shading: dark at the left edge, `dim` from three quarters of the way across.
// Drawn as one small texture stretched over the screen (a hundred columns, the last quarter
// flat), which keeps it a single picture whatever the window's width.
class Shade : public eng::Widget {
 public:
  explicit Shade(float dim) {
    set_mouse_filter(eng::MouseFilter::Ignore);
    const Color base{0.05f, 0.08f, 0.22f, 1};
    // Four equal rows; only the middle is sampled, so filtering never reaches past the picture.
    std::vector<std::uint8_t> px(COLUMNS * ROWS * 4);
    for (int x = 0; x < COLUMNS; ++x) {
      float k = std::min(1.0f, (float(x) + 0.5f) / (COLUMNS * 0.75f));
      std::uint32_t v = base.with_alpha(0.92f + (dim - 0.92f) * k).to_rgba8();
      for (int y = 0; y < ROWS; ++y)
        for (int i = 0; i < 4; ++i)
          px[std::size_t((y * COLUMNS + x) * 4 + i)] = std::uint8_t(v >> (24 - 8 * i));
    }
    _tex = eng::Texture::from_pixels(COLUMNS, ROWS, std::move(px));
  }

 protected:
  void draw(eng::Canvas& c) override {
    c.texture_rect(_tex, local_rect(), eng::colors::WHITE, false,
                   eng::Rect{0.5f, 1, float(COLUMNS) - 1, ROWS - 2});
  }

 private:
  static constexpr int COLUMNS = 100;
  static constexpr int ROWS = 4;
  eng::TextureRef _tex;
};
}  // namespace

UiKit::UiKit(Services services)
    : _assets(services.assets), _app(services.app), _sfx(services.sfx), _theme(make_theme()) {}

UiKit::~UiKit() = default;

eng::FontFace UiKit::title_font() const {
  return {_assets ? _assets->title_font() : nullptr, 0.0f};
}

eng::FontFace UiKit::body_font() const {
  return {_assets ? _assets->body_font() : nullptr, 800.0f};
}

eng::TextureRef UiKit::_picture(std::string_view rel) const {
  return _assets ? _assets->image(rel) : eng::placeholder_image();
}

std::unique_ptr<eng::Theme> UiKit::make_theme() const {
  auto t = std::make_unique<eng::Theme>();
  t->default_font = body_font();
  t->default_font_size = 22;
  t->label_color = WHITE;
  t->entry.normal = box(Color{1, 1, 1, 0.96f}, 16, 3, NAVY2).set_margins(18, 8, 18, 8);
  t->entry.focused = box(Color{1, 1, 1, 0.96f}, 16, 3, YELLOW).set_margins(18, 8, 18, 8);
  t->entry.font_color = INK;
  t->entry.placeholder_color = Color{0.3f, 0.35f, 0.5f, 1};
  t->entry.caret_color = INK;
  t->entry.font_size = 26;
  t->slider.track = box(Color{1, 1, 1, 0.18f}, 8).set_margins(0, 6, 0, 6);
  t->slider.fill = box(YELLOW, 8).set_margins(0, 6, 0, 6);
  // Drawn at 34 units, or larger on a small screen: the picture is made for the larger size.
  t->slider.grabber = _circle_tex(96, WHITE, YELLOW, 14);
  t->slider.grabber_hovered = t->slider.grabber;
  t->slider.grabber_size = 34;
  t->slider.grabber_min_points = GRAB_POINTS;
  t->toggle.min_points = SWITCH_POINTS;
  t->min_touch_points = TOUCH_POINTS;
  t->min_text_points = TEXT_POINTS;
  t->min_control_text_points = BODY_POINTS;
  // The ring of the focused button follows the buttons' rounded shape a little way outside them;
  // white, since yellow edges already mean "chosen" (a picked role, a lit card).
  t->focus_ring = box(TRANSPARENT, 26, 4, WHITE);
  t->focus_outset = 6;
  return t;
}

eng::StyleBox UiKit::box(Color bg, int radius, int border, Color border_col) {
  eng::StyleBox b(bg, float(radius));
  b.set_border(float(border), border_col);
  b.anti_aliased = true;
  return b;
}

std::unique_ptr<eng::Panel> UiKit::panel(Color bg, int radius) {
  eng::StyleBox b = box(bg, radius, 3, Color{1, 1, 1, 0.12f});
  b.set_margins(22, 22, 22, 22);
  b.set_shadow(Color{0, 0, 0, 0.35f}, 12, {0, 6});
  return std::make_unique<eng::Panel>(b);
}

std::unique_ptr<eng::Label> UiKit::label(std::string text, int size, Color color, int outline,
                                         bool title) const {
  eng::LabelSettings s;
  s.font = title ? title_font() : body_font();
  s.size = float(size);
  s.color = color;
  s.outline = float(outline);
  s.outline_color = INK;
  if (outline > 0) {
    s.shadow_color = Color{0, 0, 0, 0.35f};
    s.shadow_offset = {0, 3};
    s.shadow_size = 1;
  }
  return std::make_unique<eng::Label>(std::move(text), s);
}

std::unique_ptr<eng::Label> UiKit::text(std::string t, int size, Color color) const {
  auto l = label(std::move(t), size, color, 0, false);
  eng::LabelSettings s = l->settings();
  s.min_points = BODY_POINTS;
  l->set_settings(s);
  l->set_wrap(true);
  return l;
}

std::unique_ptr<eng::Button> UiKit::button(std::string t, Color color, int size, int min_h) const {
  auto b = std::make_unique<eng::Button>(std::move(t));
  b->set_min_size({0, float(min_h)});
  b->set_v_flags(eng::Align::Center);
  b->set_h_flags(eng::Align::Fill);
  b->set_font(title_font());
  b->set_font_size(float(size));
  const bool light = luminance(color) > 0.6f;
  const Color ink = light ? INK : WHITE;
  for (auto s :
       {eng::Button::NORMAL, eng::Button::HOVERED, eng::Button::PRESSED, eng::Button::FOCUSED})
    b->set_text_color(s, ink);
  b->set_text_color(eng::Button::DISABLED, Color{1, 1, 1, 0.55f});
  b->set_outline(light ? 0.0f : 6.0f, Color{0, 0, 0, 0.35f});
  b->set_style(eng::Button::NORMAL, _btn_box(color, 8));
  b->set_style(eng::Button::HOVERED, _btn_box(color.lightened(0.06f), 8));
  b->set_style(eng::Button::PRESSED, _btn_box(color.darkened(0.06f), 2));
  // Sunk into the night: the hue still says which button it is, and nothing grey muddies it.
  b->set_style(eng::Button::DISABLED, _btn_box(eng::lerp(color, NAVY2, 0.72f), 8));
  b->set_style(eng::Button::FOCUSED, eng::StyleBox(TRANSPARENT));
  // Attached first, so the click sounds before any handler of the caller runs.
  b->pressed.connect(b->tracker(), [s = _sfx] {
    if (s) s->play(SoundEffect::Click);
  });
  return b;
}

eng::StyleBox UiKit::_btn_box(Color color, int depth) {
  eng::StyleBox b = box(color, 20, 0);
  b.border = {0, 0, 0, float(depth)};
  b.border_color = color.darkened(0.35f);
  b.set_margins(26, float(8 + (8 - depth)), 26, 8);
  return b;
}

eng::TextureRef UiKit::_circle_tex(int size, Color fill, Color border, float rim) {
  size = std::max(0, size);
  std::vector<std::uint8_t> px(std::size_t(size) * std::size_t(size) * 4, 0);
  const float c = float(size) / 2;
  auto put = [&](std::size_t i, const Color& col) {
    std::uint32_t v = col.to_rgba8();
    px[i] = std::uint8_t(v >> 24), px[i + 1] = std::uint8_t(v >> 16);
    px[i + 2] = std::uint8_t(v >> 8), px[i + 3] = std::uint8_t(v);
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float d = std::hypot(float(x) + 0.5f - c, float(y) + 0.5f - c);
      if (d > c - 0.5f) continue;
      put((std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4, d > c - rim ? border : fill);
    }
  return eng::Texture::from_pixels(size, size, std::move(px));
}

eng::TextureRef UiKit::portrait(std::string_view who) const {
  // The name becomes part of a file path: only plain lower-case names may, so a role or name
  // that came from elsewhere can never reach another folder.
  bool plain = !who.empty() && who.size() <= 32 &&
               std::all_of(who.begin(), who.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
  if (!plain) return eng::placeholder_image();
  return _picture("ui/p_" + std::string(who) + ".webp");
}

eng::TextureRef UiKit::world_sprite(std::string_view name) const {
  bool plain =
      !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
      });
  if (!plain) return eng::placeholder_image();
  return _picture("sprites/" + std::string(name) + ".png");
}

std::unique_ptr<eng::Panel> UiKit::portrait_card(std::string_view who, int size,
                                                 bool selected) const {
  eng::StyleBox b = box(NAVY2, 18, 4, selected ? YELLOW : Color{1, 1, 1, 0.15f});
  b.set_margins(4, 4, 4, 4);
  auto card = std::make_unique<eng::Panel>(b);
  auto* pic = card->add<eng::Picture>(portrait(who), eng::Picture::Mode::Cover);
  pic->set_min_size({float(size), float(size)});
  pic->set_mouse_filter(eng::MouseFilter::Ignore);
  return card;
}

std::unique_ptr<eng::Widget> UiKit::backdrop(float dim) const {
  auto root = std::make_unique<eng::Widget>();
  root->set_full_rect();
  root->set_mouse_filter(eng::MouseFilter::Ignore);
  // The menu picture is large: read on a worker, it shows a few frames after the menu does.
  // Without an app to hand it over (a test), it is read at once.
  eng::TextureRef bg = eng::placeholder_image();
  if (_assets) {
    const std::string path = _assets->path("ui/menu_bg.webp");
    bg = _app ? _app->images().load_later(path) : eng::load_image(path);
  }
  auto* pic = root->add<eng::Picture>(bg, eng::Picture::Mode::Cover);
  pic->set_full_rect();
  auto* shade = root->add<Shade>(dim);
  shade->set_full_rect();
  return root;
}

UiKit::Margins UiKit::safe_margins(eng::Vec2 window_px, eng::Rect safe_px, eng::Vec2 viewport) {
  if (window_px.x <= 0 || safe_px.w <= 0) return {};
  const float k = viewport.x / window_px.x;
  return {std::max(0.0f, safe_px.x * k), std::max(0.0f, safe_px.y * k),
          std::max(0.0f, (window_px.x - (safe_px.x + safe_px.w)) * k),
          std::max(0.0f, (window_px.y - (safe_px.y + safe_px.h)) * k)};
}

UiKit::Margins UiKit::safe_margins(const eng::Widget& node) {
  eng::Gui* g = node.gui();
  if (!g || !node.scene()) return {};
  return safe_margins(g->window_pixels(), g->safe_area(), node.scene()->view_size());
}

std::string UiKit::role_who(protocol::Role role) {
  switch (role) {
    case protocol::Role::Pilot:
      return "tavro";
    case protocol::Role::Deliverer:
      return "rerer";
  }
  return {};
}

std::string UiKit::role_name(protocol::Role role) {
  switch (role) {
    case protocol::Role::Pilot:
      return "Piloto";
    case protocol::Role::Deliverer:
      return "Entregador";
  }
  return {};
}

std::unique_ptr<eng::HBox> UiKit::hbox(int sep) {
  return std::make_unique<eng::HBox>(float(sep));
}

std::unique_ptr<eng::VBox> UiKit::vbox(int sep) {
  return std::make_unique<eng::VBox>(float(sep));
}

}  // namespace tavro
