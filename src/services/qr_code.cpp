#include "services/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace tavro {

std::optional<QrCode> QrCode::encode(std::string_view text) {
  if (text.empty() || text.size() > MAX_TEXT || text.find('\0') != std::string_view::npos)
    return std::nullopt;
  const std::string z(text);
  // Version 0: the smallest that holds the text. Byte mode keeps the link's case as it is.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString8bit(z.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  QrCode q;
  q._size = code->width;
  const auto n = static_cast<std::size_t>(q._size) * static_cast<std::size_t>(q._size);
  q._dark.resize(n);
  // Bit 0 of each byte is the module's colour; the other bits describe what the module is for.
  for (std::size_t i = 0; i < n; ++i) q._dark[i] = (code->data[i] & 1) != 0;
  return q;
}

}  // namespace tavro
