// The resource files the game loads at run time: sprites, the menu picture, the portraits and the
// fonts. The route places every chimney from the house pictures' sizes and chimney points, so those
// are checked against the pixels themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "font_file.h"
#include "png_image.h"
#include "rules/route.h"
#include "webp_info.h"

using tavro::FontFile;
using tavro::PngImage;
using tavro::Rgba;
using tavro::Route;
using tavro::WebpInfo;

namespace {

std::string asset(const std::string& rel) {
  return std::string(TAVRO_SOURCE_DIR) + "/assets/" + rel;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double luminance(Rgba p) {
  return (0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b) / 255.0;
}
bool opaque(Rgba p) {
  return p.a >= 200;
}
bool clear(Rgba p) {
  return p.a <= 8;
}
bool dark(Rgba p) {
  return opaque(p) && luminance(p) < 0.3;
}
bool light(Rgba p) {
  return opaque(p) && luminance(p) > 0.5;
}

struct Box {
  int x0, y0, x1, y1;  // inclusive bounds of the opaque pixels
  int w() const { return x1 - x0 + 1; }
};

Box opaque_box(const PngImage& img) {
  Box b{img.width(), img.height(), -1, -1};
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (opaque(img.at(x, y))) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The world view's texture table: key file names and whether the world anchors them at the foot.
struct Sprite {
  const char* file;
  bool foot_anchored;
};
constexpr Sprite SPRITES[] = {
    {"sled", true},    {"house1", true}, {"house2", true},  {"house3", true},
    {"house4", true},  {"tree1", true},  {"snowman", true}, {"rock", true},
    {"penguin", true}, {"log", false},   {"goblin", true},  {"depot", true},
};

std::string sprite_path(std::string_view name) {
  return asset("sprites/" + std::string(name) + ".png");
}

}  // namespace

TEST(Sprites, EveryTextureLoadsWithATransparentBackground) {
  for (const Sprite& s : SPRITES) {
    SCOPED_TRACE(s.file);
    const PngImage img = PngImage::load(sprite_path(s.file));
    ASSERT_TRUE(img.ok()) << img.error();
    const int w = img.width() - 1, h = img.height() - 1;
    EXPECT_TRUE(clear(img.at(0, 0)) && clear(img.at(w, 0))) << "top corners must be transparent";
    if (!s.foot_anchored) {
      EXPECT_TRUE(clear(img.at(0, h)) && clear(img.at(w, h)));
    }
  }
}

TEST(Sprites, FootStandsOnTheBottomEdgeOrThePictureIsCentred) {
  for (const Sprite& s : SPRITES) {
    SCOPED_TRACE(s.file);
    const PngImage img = PngImage::load(sprite_path(s.file));
    ASSERT_TRUE(img.ok()) << img.error();
    const Box b = opaque_box(img);
    ASSERT_GE(b.x1, 0) << "the picture is empty";
    if (s.foot_anchored) {
      // Sprites are anchored at their bottom centre: the drawing must reach the bottom edge.
      EXPECT_GE(b.y1, img.height() - 3);
      EXPECT_NEAR((b.x0 + b.x1) / 2.0, img.width() / 2.0, img.width() * 0.12);
    } else {
      EXPECT_NEAR((b.x0 + b.x1) / 2.0, img.width() / 2.0, 6.0);
      EXPECT_NEAR((b.y0 + b.y1) / 2.0, img.height() / 2.0, 6.0);
    }
  }
}

TEST(Sprites, OnScreenWidthFollowsTheCollisionSize) {
  // At the world view's scales each object should look about as big as it collides.
  struct Case {
    const char* file;
    double scale;
    double min_w, max_w;  // expected width in world units
  };
  const Case cases[] = {
      {"sled", 0.64, 105, 140},   // about 120 units long
      {"rock", 0.62, 70, 95},     // radius 36
      {"snowman", 0.66, 55, 85},  // radius 30, arms included
      {"penguin", 0.62, 40, 65},  // radius 22
      {"log", 0.72, 120, 165},    // three circles of 26 spread over 76 units, slanted
      {"depot", 0.72, 95, 140},   // picked up within 58 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const PngImage img = PngImage::load(sprite_path(c.file));
    ASSERT_TRUE(img.ok()) << img.error();
    const double w = opaque_box(img).w() * c.scale;
    EXPECT_GE(w, c.min_w);
    EXPECT_LE(w, c.max_w);
  }
}

TEST(Sprites, LogSlantsUpToTheRight) {
  // The collision circles run from lower left to upper right; the drawing must too.
  const PngImage img = PngImage::load(sprite_path("log"));
  ASSERT_TRUE(img.ok()) << img.error();
  auto column_middle = [&](int x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      if (opaque(img.at(x, y))) {
        if (top < 0) top = y;
        bottom = y;
      }
    return (top + bottom) / 2.0;
  };
  EXPECT_GT(column_middle(img.width() / 4), column_middle(3 * img.width() / 4) + 20);
}

TEST(Houses, SizesMatchTheRouteModels) {
  // The route places every chimney from its house model, so the pictures must agree with it.
  for (const auto& m : Route::HOUSES) {
    SCOPED_TRACE(std::string(m.tex));
    const PngImage head = PngImage::read_header(sprite_path(m.tex));
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head.width(), static_cast<int>(m.size.x));
    EXPECT_EQ(head.height(), static_cast<int>(m.size.y));
  }
}

TEST(Houses, ChimneyPointIsTheMiddleOfTheOpening) {
  for (const auto& m : Route::HOUSES) {
    SCOPED_TRACE(std::string(m.tex));
    const PngImage img = PngImage::load(sprite_path(m.tex));
    const struct { int cx, cy; } h{static_cast<int>(m.chim.x), static_cast<int>(m.chim.y)};
    ASSERT_TRUE(img.ok()) << img.error();
    ASSERT_TRUE(dark(img.at(h.cx, h.cy))) << "the chimney point must fall into the dark opening";

    // Walk out of the opening in each direction; count its dark pixels.
    auto run = [&](int dx, int dy) {
      int n = 0;
      while (n < 40 && dark(img.at(h.cx + dx * (n + 1), h.cy + dy * (n + 1)))) ++n;
      return n;
    };
    const int left = run(-1, 0), right = run(1, 0), up = run(0, -1), down = run(0, 1);
    EXPECT_LE(std::abs(left - right), 2) << "not centred across the opening";
    EXPECT_LE(std::abs(up - down), 2) << "not centred in the opening's depth";
    EXPECT_GE(left + right + 1, 14) << "the opening is too narrow to aim at";
    EXPECT_LE(left + right + 1, 36);

    // The opening is framed by the chimney's light rim on both sides ...
    EXPECT_TRUE(light(img.at(h.cx - left - 2, h.cy))) << "no rim on the left";
    EXPECT_TRUE(light(img.at(h.cx + right + 2, h.cy))) << "no rim on the right";
    // ... open sky above the chimney's top, and the chimney going on below.
    bool sky = false;
    for (int y = h.cy - up; y >= std::max(0, h.cy - 16); --y) sky = sky || clear(img.at(h.cx, y));
    EXPECT_TRUE(sky) << "something covers the chimney's top";
    EXPECT_TRUE(opaque(img.at(h.cx, h.cy + 20)));
  }
}

TEST(UiPictures, MenuPictureAndPortraitsHaveTheirSizes) {
  const WebpInfo menu = WebpInfo::read(asset("ui/menu_bg.webp"));
  ASSERT_TRUE(menu.ok()) << menu.error();
  EXPECT_GE(menu.width(), 1920);
  EXPECT_GE(menu.height(), 1080);
  EXPECT_NEAR(double(menu.width()) / menu.height(), 16.0 / 9.0, 0.05);
  for (const char* who : {"tavro", "rerer"}) {
    SCOPED_TRACE(who);
    const WebpInfo p = WebpInfo::read(asset(std::string("ui/p_") + who + ".webp"));
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p.width(), 512);
    EXPECT_EQ(p.height(), 512);
  }
}

TEST(Icons, EverySizeIsSquareWithClearCornersAndAFilledMiddle) {
  // Desktops pick the size nearest to what they draw; a missing or mis-sized file shows a blur or
  // a generic icon in the menus.
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    const PngImage img = PngImage::load(asset("icons/icon-" + std::to_string(size) + ".png"));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(img.width(), size);
    EXPECT_EQ(img.height(), size);
    const int e = size - 1;
    EXPECT_TRUE(clear(img.at(0, 0)) && clear(img.at(e, 0)) && clear(img.at(0, e)) &&
                clear(img.at(e, e)))
        << "the tile's rounded corners must be transparent";
    EXPECT_TRUE(opaque(img.at(size / 2, size / 2)));
  }
}

TEST(ImageReaders, DamagedFilesAreRefused) {
  const std::string dir = ::testing::TempDir();
  const std::string png = slurp(sprite_path("rock"));
  const std::string webp = slurp(asset("ui/p_tavro.webp"));
  ASSERT_GT(png.size(), 200u);
  ASSERT_GT(webp.size(), 200u);

  auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  EXPECT_FALSE(PngImage::load(write("cut.png", png.substr(0, png.size() / 2))).ok());
  std::string flipped = png;
  flipped[png.size() / 2] = static_cast<char>(flipped[png.size() / 2] ^ 0x40);
  EXPECT_FALSE(PngImage::load(write("flipped.png", flipped)).ok());
  EXPECT_FALSE(PngImage::load(write("text.png", "not a picture at all, just words")).ok());
  EXPECT_FALSE(WebpInfo::read(write("cut.webp", webp.substr(0, webp.size() - 10))).ok());
  EXPECT_FALSE(PngImage::load(dir + "/missing.png").ok());
}

TEST(Fonts, BothFontsArePresentWithTheirLicence) {
  struct Case {
    const char* font;
    const char* licence;
    bool variable_weight;
  };
  const Case cases[] = {
      {"fonts/LilitaOne.ttf", "fonts/OFL-LilitaOne.txt", false},
      {"fonts/Nunito.ttf", "fonts/OFL-Nunito.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const FontFile f = FontFile::read(asset(c.font));
    ASSERT_TRUE(f.ok()) << f.error();
    for (const char* table : {"cmap", "glyf", "head", "hmtx", "name"})
      EXPECT_TRUE(f.has_table(table)) << table;
    const auto& axes = f.axes();
    EXPECT_EQ(std::find(axes.begin(), axes.end(), "wght") != axes.end(), c.variable_weight);
    EXPECT_NE(slurp(asset(c.licence)).find("SIL OPEN FONT LICENSE"), std::string::npos);
  }
}

TEST(Sources, EveryPictureHasItsDrawing) {
  // The pictures are rasterised from hand-drawn SVG files; each one must keep its source.
  for (const Sprite& s : SPRITES) {
    EXPECT_NE(slurp(asset(std::string("src/") + s.file + ".svg")).find("<svg"), std::string::npos)
        << s.file;
  }
  for (const char* ui : {"menu_bg", "p_tavro", "p_rerer", "icon"}) {
    EXPECT_NE(slurp(asset(std::string("src/") + ui + ".svg")).find("<svg"), std::string::npos)
        << ui;
  }
}
