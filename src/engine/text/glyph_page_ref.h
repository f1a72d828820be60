#pragma once
// One filling of one page of a glyph atlas, as a drawing that samples it saw it: the page's index
// and its stamp, which changes each time the page is wiped (see GlyphAtlas::holds).

#include <cstdint>

namespace eng {

struct GlyphPageRef {
  int page = 0;
  std::uint64_t stamp = 0;
  bool operator==(const GlyphPageRef&) const = default;
};

}  // namespace eng
