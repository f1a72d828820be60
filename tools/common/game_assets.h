// The game's fonts and pictures for a tool, found the way the game finds them, and the headless
// window of a tool that pictures the game.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "headless_app.h"
#include "services/assets.h"

namespace cli {

// Null, after one line on standard error naming what is missing.
inline std::unique_ptr<tavro::Assets> game_assets(const char* tool) {
  std::string err;
  std::unique_ptr<tavro::Assets> assets = tavro::Assets::locate(&err);
  if (!assets) std::fprintf(stderr, "%s: %s\n", tool, err.c_str());
  return assets;
}

struct GamePicture {
  std::unique_ptr<tavro::Assets> assets;
  std::unique_ptr<eng::App> app;
};

// The game's files and a w x h window (headless unless `accelerated`, see headless_app) of
// `ratio` pixels a point; nullopt after the reason on standard error.
inline std::optional<GamePicture> game_picture(const char* tool, int w, int h,
                                               bool accelerated = false, double ratio = 1.0) {
  GamePicture p{game_assets(tool), nullptr};
  if (!p.assets) return std::nullopt;
  p.app = headless_app(tool, w, h, accelerated, ratio);
  if (!p.app) return std::nullopt;
  return p;
}

}  // namespace cli
