#pragma once
// The looks a route's world can have, one record each in `THEME_DEFS`, keyed by `Theme`. What the
// rules hold of a theme is what changes the making of its route (lamps among the trees, a town of
// tall houses); its colours, its card and its snow are its palette's (`Pal::THEMES`, look/pal.h),
// one record per theme there too, which the build checks against this table. A new theme is a
// row here, a palette there and the route that uses it (`Route::DEFS`): nothing else names one.
//
// The spelling ("day", "dusk", "night") is for people and tools (tests, logs); the game itself
// only ever passes the enum around.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavro {

enum class Theme { Day, Dusk, Night };

struct ThemeDef {
  Theme theme = Theme::Day;
  std::string_view name;
  bool lamps = false;      // street lamps stand among the trees beside the road
  bool tall_town = false;  // half the houses are the tall one, before the usual chance of it
};

inline constexpr auto THEME_DEFS = std::to_array<ThemeDef>({
    {Theme::Day, "day", false, false},
    {Theme::Dusk, "dusk", true, false},
    {Theme::Night, "night", true, true},
});
inline constexpr std::size_t THEME_COUNT = THEME_DEFS.size();

// Whether the i-th record of a table keyed by theme is the record of theme i, for every i: the
// tables are read by index, so a row out of place or missing would give another theme's look.
template <class Table>
constexpr bool keyed_by_theme(const Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].theme) != i) return false;
  return true;
}
static_assert(keyed_by_theme(THEME_DEFS), "THEME_DEFS: one row per Theme, in the enum's order");

constexpr const ThemeDef& theme_def(Theme t) {
  return THEME_DEFS[static_cast<std::size_t>(t)];
}
constexpr std::string_view theme_name(Theme t) {
  return theme_def(t).name;
}
// The exact spelling only; anything else is nothing.
constexpr std::optional<Theme> parse_theme(std::string_view s) {
  for (const ThemeDef& d : THEME_DEFS)
    if (d.name == s) return d.theme;
  return std::nullopt;
}

}  // namespace tavro
