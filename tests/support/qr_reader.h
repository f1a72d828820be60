#pragma once
// What a real QR reader (zbar's C interface) finds in a picture: the text of the first QR code,
// or nothing. Pictures come as RGBA rows and are read in grey, as a camera's would be.

#include <zbar.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qr_reader {

inline std::string read_grey(const std::vector<std::uint8_t>& grey, int w, int h) {
  using namespace zbar;  // its C interface, declared in a namespace for C++
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, unsigned(w), unsigned(h));
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::string text;
  if (zbar_scan_image(scanner, image) > 0)
    if (const zbar_symbol_t* s = zbar_image_first_symbol(image)) text = zbar_symbol_get_data(s);
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return text;
}

// `at(x, y)` gives a pixel's red, green and blue.
template <class At>
std::string read(int w, int h, At at) {
  std::vector<std::uint8_t> grey(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto p = at(x, y);
      grey[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          std::uint8_t((p.r * 3 + p.g * 6 + p.b) / 10);
    }
  return read_grey(grey, w, h);
}

}  // namespace qr_reader
