// The game's fonts and pictures for a tool, found the way the game finds them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "services/assets.h"

namespace cli {

// Null, after one line on standard error naming what is missing.
inline std::unique_ptr<tavro::Assets> game_assets(const char* tool) {
  std::string err;
  std::unique_ptr<tavro::Assets> assets = tavro::Assets::locate(&err);
  if (!assets) std::fprintf(stderr, "%s: %s\n", tool, err.c_str());
  return assets;
}

}  // namespace cli
