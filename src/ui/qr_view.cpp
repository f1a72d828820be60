#include "ui/qr_view.h"

#include <algorithm>
#include <cmath>

#include "services/qr_code.h"
#include "ui/ui_kit.h"

namespace tavro {

std::unique_ptr<eng::Widget> qr_view(const std::string& text, float side) {
  auto w = std::make_unique<eng::Widget>();
  w->set_mouse_filter(eng::MouseFilter::Ignore);
  w->set_min_size({side, side});
  w->set_h_flags(eng::Align::Center);
  const auto qr = QrCode::encode(text);
  if (!qr) return w;
  eng::Widget* raw = w.get();
  w->set_draw([raw, qr = *qr](eng::Canvas& c) {
    const int modules = qr.size() + 2 * QrCode::QUIET;
    const float side_now = std::min(raw->size().x, raw->size().y);
    const float m = std::max(1.0f, std::floor(side_now / static_cast<float>(modules)));
    const float full = m * static_cast<float>(modules);
    const eng::Vec2 o{std::floor((raw->size().x - full) * 0.5f),
                      std::floor((raw->size().y - full) * 0.5f)};
    auto square = [&c](float x0, float y0, float x1, float y1, eng::Color col) {
      const eng::Vec2 pts[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      c.quad(pts, col);
    };
    square(o.x, o.y, o.x + full, o.y + full, UiKit::WHITE);
    // One quad per run of dark modules in a row: fewer shapes, and no seams between them.
    for (int y = 0; y < qr.size(); ++y) {
      for (int x = 0; x < qr.size();) {
        if (!qr.dark(x, y)) {
          ++x;
          continue;
        }
        int end = x;
        while (qr.dark(end, y)) ++end;
        const float top = o.y + m * static_cast<float>(y + QrCode::QUIET);
        square(o.x + m * static_cast<float>(x + QrCode::QUIET), top,
               o.x + m * static_cast<float>(end + QrCode::QUIET), top + m, UiKit::INK);
        x = end;
      }
    }
  });
  return w;
}

}  // namespace tavro
