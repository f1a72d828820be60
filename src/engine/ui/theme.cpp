/*
 * Builds one shared default theme on first use and keeps it.
 */
#include "engine/ui/theme.h"

namespace eng {

const Theme& Theme::fallback() {
  static const Theme t;
  return t;
}

}  // namespace eng
