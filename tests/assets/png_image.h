#pragma once

// A PNG file decoded into 8-bit RGBA pixels, for tests that look inside the game's sprites.
//
// The sprites are written by rsvg-convert, so this reader covers what such files use: 8-bit
// greyscale, RGB, grey-alpha and RGBA images without interlacing. It checks every chunk's CRC and
// the zlib stream, so a truncated or damaged file fails to load instead of yielding garbage pixels.
// A file it cannot read gives an image with `ok()` false and a reason in `error()`.

#include <cstdint>
#include <string>
#include <vector>

namespace tavro {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

class PngImage {
 public:
  // Reads only the signature and the IHDR chunk: the size without decoding the pixels.
  static PngImage read_header(const std::string& path);
  // Reads and decodes the whole file.
  static PngImage load(const std::string& path);

  bool ok() const { return _error.empty(); }
  const std::string& error() const { return _error; }
  int width() const { return _width; }
  int height() const { return _height; }
  // The pixel at (x, y); outside the image a fully transparent pixel.
  Rgba at(int x, int y) const;

 private:
  static PngImage fail(std::string why);
  bool _decode(const std::vector<std::uint8_t>& idat, int color_type);

  std::string _error;
  int _width = 0;
  int _height = 0;
  std::vector<Rgba> _pixels;
};

}  // namespace tavro
