#pragma once

// The canvas size of a WebP file, read from its RIFF header without decoding the picture.
//
// A WebP file is a RIFF container whose first chunk is "VP8 " (lossy), "VP8L" (lossless) or "VP8X"
// (extended, with the canvas size in its own header). The reader also checks that the RIFF length
// matches the file, so a truncated file does not pass for a good one.

#include <string>

namespace tavro {

class WebpInfo {
 public:
  static WebpInfo read(const std::string& path);

  bool ok() const { return _error.empty(); }
  const std::string& error() const { return _error; }
  int width() const { return _width; }
  int height() const { return _height; }
  // "VP8 ", "VP8L" or "VP8X".
  const std::string& kind() const { return _kind; }

 private:
  static WebpInfo fail(std::string why);

  std::string _error;
  std::string _kind;
  int _width = 0;
  int _height = 0;
};

}  // namespace tavro
