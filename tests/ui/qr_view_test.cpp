// A join link's QR code as the lobby draws it: read back from the rendered pixels by a real QR
// reader (zbar), it gives the link; its modules are sharp (every pixel of the code is paper or
// ink) and its quiet zone is paper.
#include "ui/qr_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/render_fixture.h"
#include "engine/ui/gui.h"
#include "services/qr_code.h"
#include "support/qr_reader.h"
#include "ui/ui_kit.h"

namespace {

using tavro::QrCode;

TEST(QrCode, EncodesWhatALinkHoldsAndRefusesWhatItCannot) {
  for (const std::string& text :
       {std::string("http://127.0.0.1:8787/?sala=ABCD"), std::string("https://[::1]/?sala=WXYZ"),
        std::string(QrCode::MAX_TEXT, 'a')}) {
    const auto qr = QrCode::encode(text);
    ASSERT_TRUE(qr) << text;
    EXPECT_EQ((qr->size() - 21) % 4, 0) << "a QR side is 21 + 4 per version";
    // The three finder squares' dark corners, and nothing outside the code.
    EXPECT_TRUE(qr->dark(0, 0) && qr->dark(qr->size() - 1, 0) && qr->dark(0, qr->size() - 1));
    EXPECT_FALSE(qr->dark(-1, 0) || qr->dark(0, qr->size()));
  }
  EXPECT_FALSE(QrCode::encode(""));
  EXPECT_FALSE(QrCode::encode(std::string(QrCode::MAX_TEXT + 1, 'a')));
  EXPECT_FALSE(QrCode::encode(std::string("a\0b", 3)));
}

TEST(QrView, ARealReaderGetsTheLinkBackFromTheDrawnPixels) {
  const std::string link = "http://192.168.0.17:8787/?sala=QRTX";
  constexpr int W = 260, H = 220;
  RenderFixture fx(W, H);
  eng::Gui gui(fx.scene);
  auto* screen = fx.scene.root().add<eng::Widget>();
  screen->set_full_rect();
  eng::Widget* qr = screen->add_widget(tavro::qr_view(link, 176.0f));
  qr->set_offsets(30, 20, 30 + 190, 20 + 190);  // more room than asked: the code centres itself
  gui.layout();
  gui.layout();
  fx.render();

  EXPECT_EQ(qr_reader::read(W, H, [&](int x, int y) { return fx.at(x, y); }), link);

  // Whole-unit modules: inside the white square every pixel is paper or ink, nothing between.
  const auto code = QrCode::encode(link);
  ASSERT_TRUE(code);
  const int modules = code->size() + 2 * QrCode::QUIET;
  const int m = 190 / modules, full = m * modules;
  const int x0 = 30 + (190 - full) / 2, y0 = 20 + (190 - full) / 2;
  const auto ink = eng::Rgba8::from(tavro::UiKit::INK);
  int odd = 0;
  for (int y = y0; y < y0 + full; ++y)
    for (int x = x0; x < x0 + full; ++x) {
      const Rgba p = fx.at(x, y);
      const bool paper = p.r == 255 && p.g == 255 && p.b == 255;
      const bool dark = p.r == ink.r && p.g == ink.g && p.b == ink.b;
      if (!paper && !dark) ++odd;
      const int mx = (x - x0) / m - QrCode::QUIET, my = (y - y0) / m - QrCode::QUIET;
      EXPECT_EQ(dark, code->dark(mx, my)) << "module " << mx << "," << my;
      if (dark != code->dark(mx, my)) return;
    }
  EXPECT_EQ(odd, 0);
}

}  // namespace
