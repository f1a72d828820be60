// Pictures read later: the size comes from the header at once, the pixels once delivered, and a
// damaged file ends as the placeholder, never as a crash.
#include "engine/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/image_queue.h"

namespace {

// Writes small picture files into the test directory and reads them back through image_size and
// ImageQueue. The header cases lay out bytes by hand and expect a size or a refusal. The queue
// tests take a texture from load_later, which knows its size but is still blank, then call deliver
// and look for the pixels or the placeholder.
std::string temp(const std::string& name) {
  return ::testing::TempDir() + name;
}

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Binary mode keeps bytes such as 0x0a from being translated on some platforms. The stream
  // closes on return, so the file is complete before anyone reads it.
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> riff(const std::string& chunk, const std::vector<std::uint8_t>& body) {
  // The length 12 is given because the literal holds zero bytes, at which the string would
  // otherwise end.
  std::string head = std::string("RIFF\0\0\0\0WEBP", 12) + chunk;
  head.resize(12 + 4);
  std::vector<std::uint8_t> b(head.begin(), head.end());
  // The chunk size is four bytes, lowest first. Only the lowest is filled in, so a body must stay
  // under 256 bytes.
  for (std::uint8_t v :
       {std::uint8_t(body.size()), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
    b.push_back(v);
  for (std::uint8_t v : body) b.push_back(v);
  // A ten-byte body ends at byte 30, so zeros fill the file up to 40 and a refusal is not just
  // down to a short file.
  b.resize(std::max<std::size_t>(b.size(), 40), 0);
  return b;
}

TEST(ImageSize, ReadsPngAndWebpHeadersAndRefusesTheRest) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;
    bool ok;
    int w, h;
  };
  // 1920 x 1080 in each WebP flavour.
  const std::uint32_t l = (1920 - 1) | ((1080 - 1) << 14);
  // The lossy form holds the size itself, low byte first: 0x80, 0x07 is 1920. The extended form
  // holds one less in three bytes: 0x7f, 0x07, 0 is 1919. The lossless form packs both, one less
  // each, into 14 bits apiece.
  const std::vector<Case> cases = {
      {"lossy", riff("VP8 ", {0, 0, 0, 0x9d, 0x01, 0x2a, 0x80, 0x07, 0x38, 0x04}), true, 1920,
       1080},
      {"lossless",
       riff("VP8L", {0x2f, std::uint8_t(l), std::uint8_t(l >> 8), std::uint8_t(l >> 16),
                     std::uint8_t(l >> 24)}),
       true, 1920, 1080},
      {"extended", riff("VP8X", {0, 0, 0, 0, 0x7f, 0x07, 0, 0x37, 0x04, 0}), true, 1920, 1080},
      {"lossy without its start code", riff("VP8 ", {0, 0, 0, 1, 2, 3, 0x80, 0x07, 0x38, 0x04}),
       false, 0, 0},
      {"extended, too large", riff("VP8X", {0, 0, 0, 0, 0xff, 0xff, 0xff, 0x37, 0x04, 0}), false, 0,
       0},
      {"text", std::vector<std::uint8_t>(40, 'a'), false, 0, 0},
      {"too short", {0x89, 'P', 'N', 'G'}, false, 0, 0},
  };
  for (const Case& c : cases) {
    write(temp("header.bin"), c.bytes);
    int w = 0, h = 0;
    EXPECT_EQ(eng::image_size(temp("header.bin"), w, h), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.what;
      EXPECT_EQ(h, c.h) << c.what;
    }
  }
}

TEST(ImageLater, SizeAtOncePixelsOnDelivery) {
  const int w = 300, h = 200;
  std::vector<std::uint8_t> px(std::size_t(w * h * 4));
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7 + 3);
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  ASSERT_TRUE(eng::save_png(temp("later.png"), w, h, px.data()));
  eng::ImageQueue queue;
  eng::TextureRef t = queue.load_later(temp("later.png"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width(), w);
  EXPECT_EQ(t->height(), h);
  // Kept so that the delivery can be seen to raise it, which tells a holder of the texture that
  // its pixels are new.
  const std::uint64_t before = t->version();
  EXPECT_TRUE(t->blank());  // clear until its pixels come, so drawing it may be skipped
  EXPECT_TRUE(queue.pending());
  EXPECT_TRUE(queue.deliver(true));
  EXPECT_FALSE(queue.pending());
  EXPECT_GT(t->version(), before);
  EXPECT_FALSE(t->blank());
  EXPECT_EQ(t->pixels(), px);
  EXPECT_FALSE(queue.deliver(true));  // nothing left to hand over
}

TEST(ImageLater, EachQueueHandsOverOnlyItsOwnPictures) {
  std::vector<std::uint8_t> px(16 * 16 * 4, 255);
  ASSERT_TRUE(eng::save_png(temp("own.png"), 16, 16, px.data()));
  eng::ImageQueue mine, theirs;
  eng::TextureRef a = mine.load_later(temp("own.png"));
  eng::TextureRef b = theirs.load_later(temp("own.png"));
  EXPECT_TRUE(mine.deliver(true));
  EXPECT_FALSE(a->blank());
  // Both queues were given the same path, so this also shows that they do not share one texture.
  EXPECT_TRUE(b->blank()) << "another queue's picture waits for its own queue";
  EXPECT_TRUE(theirs.pending());
  EXPECT_TRUE(theirs.deliver(true));
  EXPECT_FALSE(b->blank());
}

TEST(ImageLater, ADamagedBodyEndsAsThePlaceholder) {
  // A sound PNG header over nothing.
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                 'I',  'H', 'D', 'R', 0,    0,    1,    0,    0, 0, 1, 0};
  b.resize(64, 0);
  write(temp("broken.png"), b);
  eng::ImageQueue queue;
  eng::TextureRef t = queue.load_later(temp("broken.png"));
  ASSERT_TRUE(t);
  // The header's width bytes 0, 0, 1, 0 read as 256, highest byte first, and are believed until
  // the body is decoded.
  EXPECT_EQ(t->width(), 256);
  queue.deliver(true);
  const eng::TextureRef ph = eng::placeholder_image();
  // The size may change on delivery: a damaged picture takes the placeholder's, so a size read
  // earlier no longer holds.
  EXPECT_EQ(t->width(), ph->width());
  EXPECT_EQ(t->pixels(), ph->pixels());
  EXPECT_FALSE(t->blank());
}

}  // namespace
