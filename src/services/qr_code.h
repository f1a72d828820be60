#pragma once
// A QR code of a short text, such as a room's join link, as its square of modules. The encoding is
// libqrencode's (medium error correction, bytes as given, the smallest version that holds them);
// this type only keeps the modules, so a screen can draw them at whatever size fits.
//
//   auto qr = tavro::QrCode::encode("http://192.168.0.7:8787/?sala=ABCD");
//   if (qr) for (int y = 0; y < qr->size(); ++y) ... qr->dark(x, y) ...

#include <optional>
#include <string_view>
#include <vector>

namespace tavro {

class QrCode {
 public:
  // The light border a reader needs around the modules, in modules.
  static constexpr int QUIET = 4;
  // Longer texts make codes too dense to read from a phone's screen.
  static constexpr std::size_t MAX_TEXT = 256;

  // Nothing for an empty text, one longer than MAX_TEXT, or one with a zero byte.
  static std::optional<QrCode> encode(std::string_view text);

  // Modules per side, without the quiet zone.
  int size() const { return _size; }
  // Whether the module at column x, row y is dark; outside the code (the quiet zone) it is not.
  bool dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < _size && y < _size &&
           _dark[static_cast<std::size_t>(y * _size + x)];
  }

 private:
  int _size = 0;
  std::vector<bool> _dark;
};

}  // namespace tavro
