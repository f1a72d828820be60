#pragma once
// The QR code of a text as a square widget of `side` units (at least; it centres itself in more):
// whole-unit modules drawn without an anti-aliased edge, dark ink on white, inside a white quiet
// zone of QrCode::QUIET modules, so a phone's camera finds sharp squares. A text too long to
// encode draws nothing.

#include <memory>
#include <string>

#include "engine/ui/widget.h"

namespace tavro {

std::unique_ptr<eng::Widget> qr_view(const std::string& text, float side);

}  // namespace tavro
