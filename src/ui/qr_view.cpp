#include "ui/qr_view.h"

#include <algorithm>
#include <cmath>

#include "engine/scene.h"
#include "services/qr_code.h"
#include "ui/ui_kit.h"

namespace tavro {

namespace {

// The code on the screen's own pixel grid: each module a whole number of device pixels, the
// code's corner on a pixel's corner. Where that grid falls depends on where the widget lies on
// screen and on the screen's density, so the code is drawn again whenever either changes (a
// screen sliding in, a window resized); a camera reads squares of one size with no seams.
class QrWidget : public eng::Widget {
 public:
  explicit QrWidget(QrCode qr) : _qr(std::move(qr)) { set_updating(true); }

  void update(double) override {
    if (to_global({0, 0}) != _drawn_at || pixels_per_unit() != _drawn_scale) queue_redraw();
  }

 protected:
  void draw(eng::Canvas& c) override {
    _drawn_at = to_global({0, 0});
    _drawn_scale = pixels_per_unit();
    const float k = _drawn_scale;
    const int modules = _qr.size() + 2 * QrCode::QUIET;
    const int m = std::max(1, int(std::floor(std::min(size().x, size().y) * k / float(modules))));
    const int full = m * modules;
    // The code's corner, in whole pixels of the screen.
    const int ox =
        int(std::floor((_drawn_at.x + size().x * 0.5f) * k - float(full) * 0.5f + 1e-3f));
    const int oy =
        int(std::floor((_drawn_at.y + size().y * 0.5f) * k - float(full) * 0.5f + 1e-3f));
    // Edges a quarter pixel past the pixel's corner, and ends a sixteenth further: a GPU fills the
    // pixels whose centres lie inside, a software rasteriser cuts corners and sizes to whole
    // pixels, and the rounding on the way to the screen moves neither across a pixel.
    auto square = [&](int x0, int y0, int x1, int y1, eng::Color col) {
      auto at = [&](float px, float py) {
        return eng::Vec2{px / k - _drawn_at.x, py / k - _drawn_at.y};
      };
      const float a = 0.25f, b = 0.3125f;
      const eng::Vec2 pts[4] = {at(float(x0) + a, float(y0) + a), at(float(x1) + b, float(y0) + a),
                                at(float(x1) + b, float(y1) + b), at(float(x0) + a, float(y1) + b)};
      c.quad(pts, col);
    };
    square(ox, oy, ox + full, oy + full, UiKit::WHITE);
    // One quad per run of dark modules in a row: fewer shapes, and no seams between them.
    for (int y = 0; y < _qr.size(); ++y) {
      for (int x = 0; x < _qr.size();) {
        if (!_qr.dark(x, y)) {
          ++x;
          continue;
        }
        int end = x;
        while (_qr.dark(end, y)) ++end;
        const int top = oy + m * (y + QrCode::QUIET);
        square(ox + m * (x + QrCode::QUIET), top, ox + m * (end + QrCode::QUIET), top + m,
               UiKit::INK);
        x = end;
      }
    }
  }

 private:
  float pixels_per_unit() const { return scene() ? scene()->pixel_scale() : 1.0f; }

  QrCode _qr;
  eng::Vec2 _drawn_at{-1e9f, -1e9f};
  float _drawn_scale = 0;
};

}  // namespace

std::unique_ptr<eng::Widget> qr_view(const std::string& text, float side) {
  const auto qr = QrCode::encode(text);
  std::unique_ptr<eng::Widget> w;
  if (qr)
    w = std::make_unique<QrWidget>(*qr);
  else
    w = std::make_unique<eng::Widget>();
  w->set_mouse_filter(eng::MouseFilter::Ignore);
  w->set_min_size({side, side});
  w->set_h_flags(eng::Align::Center);
  return w;
}

}  // namespace tavro
