// The game's own fonts and pictures from the source tree, opened once per test binary, and the
// services that carry them, for tests that build screens, kits or the world view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/assets.h"
#include "services/services.h"

namespace tavro::testing {

inline const Assets& test_assets() {
  static std::unique_ptr<Assets> assets = [] {
    std::string err;
    auto a = Assets::open(std::string(TAVRO_SOURCE_DIR) + "/assets", &err);
    if (!a) ADD_FAILURE() << err;
    return a;
  }();
  return *assets;
}

inline Services with_assets(Services s = {}) {
  s.assets = &test_assets();
  return s;
}

}  // namespace tavro::testing
