#pragma once
// The QR code of a text as a square widget of `side` units (at least; it centres itself in more):
// modules of a whole number of device pixels each, the code's corner on a pixel, drawn without an
// anti-aliased edge, dark ink on white, inside a white quiet zone of QrCode::QUIET modules, so a
// phone's camera finds sharp squares at every window size and density. A text too long to encode
// draws nothing.

#include <memory>
#include <string>

#include "engine/ui/widget.h"

namespace tavro {

std::unique_ptr<eng::Widget> qr_view(const std::string& text, float side);

}  // namespace tavro
